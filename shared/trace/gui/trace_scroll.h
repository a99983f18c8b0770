#pragma once
// The column of scroll buttons beside a trace view: home, page up and line up at the top,
// line down, page down and end at the bottom. The line buttons repeat every 200 ms while
// held.

#include <QFrame>

class QToolButton;

class MTTraceScroll : public QFrame {
    Q_OBJECT
public:
    // Scroll codes of triggerAction (also the codes of the trace control's keys).
    enum Code { kDown = 1, kUp = 2, kPageDown = 3, kPageUp = 4, kHome = 5, kEnd = 6 };

    explicit MTTraceScroll(QWidget* parent = nullptr);

    // Clicks the button of the code with a 100 ms press animation.
    void triggerAction(int code);
    // Line up, page up and home.
    void setUpButtonsEnabled(bool on);
    // Line down, page down and end.
    void setDownButtonsEnabled(bool on);

signals:
    void pageDown();
    void pageUp();
    void up();
    void down();
    void home();
    void end();

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void pageStepPressed();
    void stepPressed();
    void stepReleased();
    void homePressed();
    void endPressed();

private:
    void stopRepeat();
    void emitStep(QToolButton* button);

    QToolButton* home_;
    QToolButton* pageUp_;
    QToolButton* lineUp_;
    QToolButton* lineDown_;
    QToolButton* pageDown_;
    QToolButton* end_;
    int repeatTimer_ = 0;
    QToolButton* repeating_ = nullptr;
};
