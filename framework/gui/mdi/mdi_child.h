#pragma once
// The base of every window shown inside the main window: it places itself into the main
// window's MDI area under the given title (not shown yet: the caller shows it).

#include <QWidget>

class QMdiArea;
class MdiSubWindow;

class MdiChild : public QWidget {
    Q_OBJECT
public:
    explicit MdiChild(const QString& title);
    ~MdiChild() override;

    // The frame that holds the window in the MDI area, or null outside one.
    MdiSubWindow* frame() const;
    // Puts the window into the area in a frame of ours, unless it is there already.
    MdiSubWindow* enter(QMdiArea* area);

    // The MDI area of the main window while it exists (the main window sets it).
    static QMdiArea* workspace();
    static void set_workspace(QMdiArea* area);

protected:
    // Accepts the close: the window and its frame are hidden, never deleted, by closing.
    void closeEvent(QCloseEvent* event) override;
};
