#pragma once
// The widget that shows a trace: its messages rendered as text in a fixed-pitch font, one
// screen at a time, a column of scroll buttons, buttons that widen and narrow the lines
// (26, 46, 86 characters) and open the search, selection by mouse click, and a follow
// mode that keeps the end of a growing trace in view. Only the messages on screen are
// rendered, so a trace of any length scrolls at once; the trace's change signals are
// coalesced into one re-render per 100 ms.
//
// The trace is not owned: its owner detaches it (setTrace(nullptr)) before it goes.

#include "shared/text/text_block.h"

#include <QFrame>
#include <QTimer>
#include <QVector>

#include <memory>

class MessageRenderer;
class MTTraceScroll;
class QToolButton;

namespace trace {
class Trace;
}

class TraceView : public QFrame {
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode)
public:
    enum Mode { BCMode = 1, RTMode = 2, MMMode = 4 };
    Q_ENUM(Mode)

    explicit TraceView(QWidget* parent = nullptr);
    ~TraceView() override;

    // Null shows no trace.
    void setTrace(trace::Trace* trace);
    trace::Trace* trace() const { return trace_; }

    // 26, 46 or 86; any other length is thrown as an int and changes nothing.
    void setLineLen(int len);
    int lineLen() const { return lineLen_; }

    void setShowExtendedInfo(bool on);
    bool showExtendedInfo() const;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);

    // Selects a message; an index beyond the trace only writes a warning.
    void setSelected(unsigned index);
    int selected() const { return selected_; }

    // The message goes to the top (then no further down than the bottom position); the view
    // stops following the trace.
    void scrollToMessage(int index);
    // A scroll code of MTTraceScroll (1 line down … 6 end), as if its button was clicked.
    void triggerAction(int code);
    void setFollow(bool on);
    bool follow() const { return followTimer_.isActive(); }

    // The top position: the message at the top and how many of its lines lie above the view.
    int firstMessage() const { return cache_.firstMessage; }
    int lineOffset() const { return cache_.lineOffset; }
    int visibleLineCount() const;
    // The message owning visible line `line`, or -1 beyond what is rendered.
    int messageAtLine(int line) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void lineLenChanged(int len);
    void search();

public slots:
    // Opens the search dialog (trace search).
    virtual void search_msg();
    // One search step; a change of the criteria starts again at the first message.
    virtual void find_next_msg(bool maskWasChanged);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void dataChanged();
    void scrollDown();
    void scrollUp();
    void scrollPageDown();
    void scrollPageUp();
    void scrollHome();
    void scrollEnd();
    void increment();
    void decrement();

private:
    struct Position {
        int message = 0;
        int offset = 0;
    };
    struct Cache {
        explicit Cache(int width) : block(width) {}
        int visibleLines = 0;
        TextBlock block;
        QVector<int> lineCounts{0};
        int firstMessage = 0;
        int lineOffset = 0;
    };

    void resetCache();
    void relayout();
    Position bottomPosition();
    // The lines of the message at the top (rendered once when the cache does not know them).
    int topLineCount();
    // One line down or up without re-rendering the cache (the page steps re-render once).
    void stepDown();
    bool stepUp();
    bool clampToBottom();
    void setTop(int message, int offset);
    // Lines of one message rendered alone, or -1 after reporting the error.
    int measure(unsigned index);
    void startRefresh();
    void applyLineLen();
    void updateLenButtons();
    void layoutChildren();
    int scrollColumnWidth() const;
    int preferredWidth() const;
    void showError(const QString& text);
    // The renderer could not give message `index`.
    void showReadError(unsigned index, const QString& text);
    void rebuildRenderers();
    void drawSelectionFrame(QPainter& painter, int y0, int y1, bool topEdge);

    trace::Trace* trace_;
    int lineLen_ = 46;
    Mode mode_ = MMMode;
    bool extended_ = false;
    MTTraceScroll* scroll_;
    Cache cache_;
    // A block of its own for counting the lines of single messages (bottom position, line up).
    TextBlock measureBlock_;
    std::unique_ptr<MessageRenderer> renderer_;
    std::unique_ptr<MessageRenderer> measurer_;
    // The bottom position is asked for at every step down; it stays until the trace, the
    // screen or the rendering changes.
    struct BottomKey {
        const trace::Trace* trace = nullptr;
        unsigned size = 0;
        int visible = -1;
        int lineLen = 0;
        bool extended = false;
        int mode = 0;
        bool operator==(const BottomKey& o) const
        {
            return trace == o.trace && size == o.size && visible == o.visible && lineLen == o.lineLen &&
                   extended == o.extended && mode == o.mode;
        }
    };
    BottomKey bottomKey_;
    Position bottom_;
    bool errorShown_ = false;
    int refreshTimer_ = 0;
    QTimer followTimer_;
    QToolButton* widen_;
    QToolButton* narrow_;
    QToolButton* searchButton_;
    int selected_ = -1;
    int lastFound_ = -1;
};
