#pragma once
// The frame of every window inside the main window's MDI area. Closing the frame only
// hides it: the window's owner decides when the window goes, and deleting the window
// removes its frame.

#include <QMdiSubWindow>

class MdiSubWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit MdiSubWindow(QWidget* parent = nullptr);

    void setVisible(bool visible) override;
    // The frame lies inside the visible part of its area: no larger than that part where the
    // window's minimum allows, and moved back so nothing lies right of or below it (the
    // top-left corner stays visible when the window needs more than the area offers).
    void keepInsideArea();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Watches the window's layout requests (QMdiSubWindow filters its widget's events).
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // A window enters its frame while its base is built, before its form gives it a size, so
    // the frame is fitted around the window when it is first shown; later shows keep the
    // size the user gave the frame.
    void fitToWindowOnce();
    // A window can need more room later (a wider page, wider views): the frame grows so
    // nothing of it is cut off; it never shrinks what the user sized, and leaves a
    // maximised or minimised frame alone. A window of fixed size (its layout sizes it to its
    // contents, the user cannot) takes its frame along both ways when its size changes: a
    // frame larger than such a window only shows blank bands around it.
    void followWindowSize();
    void resizeAround(const QSize& windowSize);
    // The least size `window` takes, whether it is shown or not.
    static QSize windowMinimum(const QWidget* window);

    bool fitted_ = false;
    bool growPending_ = false;
    QSize followed_; // the window's size the frame was last fitted to
};
