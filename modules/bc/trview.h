#pragma once
// The frame list of the BC window ("task_vwr"): every message as the block of text lines its
// formatter produces, word-wrapped to the widget's width, a thin line between messages, the
// selected message highlighted, a scroll bar that steps message by message, selection with
// the left mouse button. The same layout, wrapped by characters, gives the text export.
//
// The window reports every change of the list through notify(); the view walks the list only
// through its cursors (bc::Navigator).

#include "modules/bc/msg_formatter.h"
#include "modules/bc/navigator.h"

#include <QPen>
#include <QWidget>

#include <array>
#include <memory>
#include <ostream>
#include <string>

class QFontMetrics;
class QPainter;
class QScrollBar;

namespace bc {

class TraceVwr;

namespace draw {

// What the layout does with the text it places: count lines or paint them.
class ItemParserAction {
public:
    virtual ~ItemParserAction() = default;
    virtual void lineFeed() = 0;
    virtual void put(const TextItem& piece, int x) = 0;
    // The rest of the line does not fit: shown as a grey bar.
    virtual void clipLine() = 0;
};

// Counts line feeds: a laid-out message has count + 1 lines.
class ItemParserLineFeed : public ItemParserAction {
public:
    void lineFeed() override { ++count; }
    void put(const TextItem&, int) override {}
    void clipLine() override {}

    int count = 0;
};

class ItemParserDrawText : public ItemParserAction {
public:
    ItemParserDrawText(TraceVwr* widget, QPainter* painter, int first_base_line);

    void lineFeed() override;
    void put(const TextItem& piece, int x) override;
    void clipLine() override;

    TraceVwr* widget;
    QPainter* painter;
    std::array<QPen, 4> pens; // by attr: foreground, blue, red, gray
    int y;                    // base line of the current text line
};

} // namespace draw

// The notifications of notify(), by the window's event.
enum TraceVwrNotice {
    kInsertedAfterSelection = 0, // or into the empty list
    kSelectedAboutToGo = 1,
    kRemoved = 2,
    kSelectedChanged = 3,
    kSelectedMoved = 4,
    kTopMovedDown = 5,
    kListReplaced = 6,
};

class TraceVwr : public QWidget, public draw::Ruler {
    Q_OBJECT

public:
    // Owns the navigator: it becomes the cursor on the first visible message.
    TraceVwr(QWidget* parent, Qt::WindowFlags flags, std::unique_ptr<Navigator> navigator);
    ~TraceVwr() override;

    void notify(int code);
    Navigator* top() const { return top_.get(); }
    Navigator* selection() const { return selection_.get(); }
    // Characters per line: the fixed width (a text of n zeros plus margins and the scroll bar)
    // and the line length of the text export.
    void setLineLen(int n);
    int lineLen() const { return lineLength_; }
    // Every message as text lines; a line longer than the line length is broken at its last
    // space within it (a word longer than the line is cut).
    void exportText(std::ostream& out);

    // The bounding width of a Windows-1251 text in the widget's font.
    int width(const char* text) override;
    using QWidget::width;

    int lineSpacing() const { return lineSpacing_; }
    int gap() const { return gap_; }
    int ascent() const { return ascent_; }
    int leftMargin() const { return leftMargin_; }
    int rightLimit() const { return rightLimit_; }
    int visibleCount() const { return visibleCount_; }
    QScrollBar* scrollBar() const { return scrollBar_; }

signals:
    void selectionChanged();

private slots:
    void scrollBarEvent(int action);
    void sliderReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateMetrics();
    bool ensureBold();
    void layoutItem(const QFontMetrics& metrics, draw::Formatter* formatter, draw::ItemParserAction& action);
    int lineCount(const QFontMetrics& metrics, draw::Formatter* formatter);
    void drawSelection(QPainter& painter, int top, int bottom);
    void selectAt(int y);
    void updateRange();
    void stepRange(int delta);
    void setRange(int n);
    void syncValue();
    unsigned firstPosition() const;
    void ensureVisible(const Navigator& target);
    void alignBottom();

    std::unique_ptr<Navigator> top_;
    std::unique_ptr<Navigator> selection_;
    QScrollBar* scrollBar_;
    int scrollBarWidth_ = 0;
    int endPosition_ = 0;
    int scrollOffset_ = 0;
    int gap_ = 0;
    int leftMargin_ = 0;
    int penWidth_ = 1;
    int lineSpacing_ = 0;
    int ascent_ = 0;
    int below_ = 0;
    int rightLimit_ = 0;
    int visibleCount_ = 0;
    bool pageStepPending_ = false;
    int lineLength_ = -1;
};

// One export line written to `out`, broken into lines of at most line_length characters:
// at the last space within the length, or hard at the length when only the indent has
// spaces there; continuation lines start with wrap_indent (shortened to leave room).
void write_export_line(std::ostream& out, std::string line, int line_length, std::string wrap_indent);

} // namespace bc
