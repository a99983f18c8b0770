#pragma once
// The small square button of one subaddress (or of one word count in the pad): a two-digit
// number on a coloured square whose colour tells the state (legal, partly legal, illegal,
// blank) and whose lower-right corner turns red while the subaddress is busy.

#include <QPushButton>

class miniButton : public QPushButton {
    Q_OBJECT

public:
    enum Look { kBlank = 0, kEnabled = 1, kSemiEnabled = 2, kDisabled = 3 };
    // Busy looks: kNoBusyLook for the pad's buttons (no busy variant, no focus signal).
    enum BusyLook { kNoBusyLook = 0, kBusy = 1, kNotBusy = 2 };

    miniButton(int number, int size, int look, int busyLook);
    ~miniButton() override;

    int number() const { return number_; }
    int look() const { return look_; }
    int busyLook() const { return busyLook_; }
    bool isCurrent() const { return current_; }
    // The last mouse press on the button was made with another than the left button.
    bool pressedWithOtherButton() const { return pressedWithOther_; }
    void clearPressedWithOtherButton() { pressedWithOther_ = false; }

    void setLook(int look);
    void setBusyLook(int busyLook);
    // The editor's current subaddress is shown in bold.
    void setCurrent(bool current);
    // Takes the pixmap of the look and busy look into the palette and repaints.
    void refreshPixmap();

signals:
    // Keyboard focus came by Tab or Backtab (never for the pad's buttons).
    void gotFocus();

public slots:
    // Enabled look when true, disabled look when false.
    void setSEnabled(bool enabled);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
    int look_;
    int busyLook_;
    bool pressedWithOther_ = false;
    bool current_ = false;
};

// The process-wide table of the look pixmaps, one per look and busy look, each loaded and
// masked once. It is emptied before the application object goes (a pixmap must not
// outlive it).
class SaPixmapCache {
public:
    // The masked pixmap of a look; made with the size of the first button that asks.
    static const QPixmap& pixmap(int look, int busyLook, const QSize& size);
    // The resource a look is drawn from.
    static QString resourceFor(int look, int busyLook);
    // Frees every pixmap (done at application exit; tests call it to start afresh).
    static void clear();
};
