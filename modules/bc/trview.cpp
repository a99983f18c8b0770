/*
 * Lays out messages as wrapped text lines and uses that one layout to paint them, measure their
 * height and find the message under a click. top_ is the cursor on the first message shown;
 * painting, hit testing and export walk copies of it. LineLayout places the words and reports to
 * an ItemParserAction, which draws or counts. Scroll bar actions and notify() move top_ and the
 * selection; the next paint counts the messages that fit, and paging and ensureVisible() use that
 * count. Export reads the same formatter lines but breaks them by characters.
 */
#include "modules/bc/trview.h"

#include "framework/core/base/text.h"
#include "shared/gui/gui_utils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace bc {

namespace draw {

ItemParserDrawText::ItemParserDrawText(TraceVwr* view, QPainter* painter_, int first_base_line)
    : widget(view), painter(painter_), y(first_base_line)
{
    pens[0] = QPen(view->palette().color(view->foregroundRole()));
    pens[1] = QPen(QColor(Qt::blue));
    pens[2] = QPen(QColor(Qt::red));
    pens[3] = QPen(QColor(Qt::gray));
}

void ItemParserDrawText::lineFeed()
{
    y += widget->lineSpacing();
}

void ItemParserDrawText::put(const TextItem& piece, int x)
{
    // An attribute outside 0 to 3 takes the nearest pen: 7 is drawn gray.
    painter->setPen(pens[std::clamp(piece.attr, 0, 3)]);
    painter->drawText(x, y, to_qstring(piece.text));
}

void ItemParserDrawText::clipLine()
{
    const int left = widget->leftMargin();
    painter->fillRect(QRect(left, y + widget->gap() / 2 - widget->ascent(), widget->rightLimit() - left,
                            widget->lineSpacing() - widget->gap()),
                      widget->palette().brush(QPalette::Disabled, QPalette::Base));
}

} // namespace draw

namespace {

// One line of a message being placed: words wrap at the right limit, a word wider than the
// line is cut by characters.
class LineLayout {
public:
    LineLayout(const QFontMetrics& metrics, draw::Formatter* formatter, draw::ItemParserAction& action,
               int right, int x0, int xw)
        : metrics_(metrics), formatter_(formatter), action_(action), right_(right), xw_(xw), noRoom_(xw >= right),
          x_(x0), lineStart_(x0)
    {
    }

    void run(std::unique_ptr<draw::TextItem> first);

private:
    struct Segment {
        std::string text;
        int attr;
    };

    // Advance is how far the pen moves, bounding the width of the drawn glyphs: the first places
    // the next text, the second tells whether a word's end still fits.
    int advance(const std::string& text) const { return metrics_.horizontalAdvance(to_qstring(text)); }
    int bounding(const std::string& text) const { return metrics_.boundingRect(to_qstring(text)).width(); }
    void put(const std::string& text, int attr)
    {
        if (text.empty())
            return;
        action_.put(draw::TextItem{text, attr}, x_);
        x_ += advance(text);
    }
    void feed()
    {
        action_.lineFeed();
        x_ = xw_;
        lineStart_ = xw_;
    }
    // Puts characters [from, to) of the word, each part with its piece's attribute.
    void putWord(const std::vector<Segment>& word, std::size_t from, std::size_t to);
    // Returns false when the rest of the line is dropped (no room for it).
    bool split(const std::vector<Segment>& word, const std::string& trailing, int trailing_attr);

    const QFontMetrics& metrics_;
    draw::Formatter* formatter_;
    draw::ItemParserAction& action_;
    const int right_;
    const int xw_;
    // Wrapped lines would start at or past the right limit, so the line ends in a grey bar instead
    // of wrapping.
    const bool noRoom_;
    int x_;
    int lineStart_; // where the current visual line starts
};

// from and to count characters over the joined segments. For "ab" and "cd", the range 1 to 3 puts
// "b" and then "c", each with its own attribute; npos as the end means the whole rest.
void LineLayout::putWord(const std::vector<Segment>& word, std::size_t from, std::size_t to)
{
    std::size_t offset = 0;
    for (const Segment& segment : word) {
        const std::size_t begin = std::max(from, offset);
        const std::size_t end = std::min(to, offset + segment.text.size());
        if (begin < end)
            put(segment.text.substr(begin - offset, end - begin), segment.attr);
        offset += segment.text.size();
    }
}

bool LineLayout::split(const std::vector<Segment>& word, const std::string& trailing, int trailing_attr)
{
    std::string text;
    for (const Segment& segment : word)
        text += segment.text;
    std::size_t done = 0;
    for (;;) {
        std::size_t n = fitting_prefix_length(metrics_, text.substr(done), right_ - x_);
        // At the start of a visual line a zero must become 1, since a feed would return to the
        // same x and the loop would not end. Mid-line a zero puts nothing, and the word goes on at
        // the start of the next line.
        if (n == 0 && (x_ == lineStart_ || noRoom_))
            n = 1; // at least one character per line
        if (n == std::string::npos) {
            putWord(word, done, text.size());
            put(trailing, trailing_attr);
            return true;
        }
        putWord(word, done, done + n);
        done += n;
        feed();
        if (noRoom_) {
            action_.clipLine();
            return false;
        }
    }
}

// position is the offset in the current piece where the unplaced text begins. A round puts the
// leading spaces, gathers one word, which may span several pieces, wraps or splits it, and puts
// the spaces behind it. When a piece is used up, nextItem() supplies the next until it returns
// null.
void LineLayout::run(std::unique_ptr<draw::TextItem> current)
{
    std::size_t position = 0;
    while (current) {
        const std::string& text = current->text;
        const std::size_t start = text.find_first_not_of(' ', position);
        if (start == std::string::npos) { // spaces only: put, then the next piece
            put(text.substr(position), current->attr);
            current = formatter_->nextItem();
            position = 0;
            continue;
        }
        put(text.substr(position, start - position), current->attr);

        // The word runs to the next space, across piece ends.
        std::vector<Segment> word;
        int wordWidth = 0;
        std::size_t end = text.find(' ', start);
        if (end != std::string::npos) {
            word.push_back({text.substr(start, end - start), current->attr});
            wordWidth += bounding(word.back().text);
        } else {
            // The word may go on in the next piece, so this part is measured by its advance, which
            // is where that piece will start. A part known to end at a space is measured by its
            // glyphs.
            word.push_back({text.substr(start), current->attr});
            wordWidth += advance(word.back().text);
            for (;;) {
                auto next = formatter_->nextItem();
                // This frees the piece that text refers to; from here on the code reads through
                // current.
                current = std::move(next);
                if (!current)
                    break;
                end = current->text.find(' ');
                if (end == std::string::npos) {
                    word.push_back({current->text, current->attr});
                    wordWidth += advance(current->text);
                    continue;
                }
                word.push_back({current->text.substr(0, end), current->attr});
                wordWidth += bounding(word.back().text);
                break;
            }
        }
        // The spaces after the word go with it.
        std::string trailing;
        int trailingAttr = 0;
        std::size_t nextWord = std::string::npos;
        if (current) {
            nextWord = current->text.find_first_not_of(' ', end);
            trailing = current->text.substr(end, (nextWord == std::string::npos ? current->text.size() : nextWord) - end);
            trailingAttr = current->attr;
        }

        bool mustSplit = false;
        // Trailing spaces are left out of the width, so they may pass the limit without causing a
        // wrap. With right_ 100, x_ 70 and xw_ 10, a word 50 wide moves to the next line (10 + 50
        // fits), while one 95 wide fits on neither and is split from x 70 on.
        if (x_ + wordWidth > right_) {
            if (xw_ + wordWidth > right_)
                mustSplit = true;
            else
                feed();
        }
        if (mustSplit) {
            if (!split(word, trailing, trailingAttr))
                return;
        } else {
            putWord(word, 0, std::string::npos);
            put(trailing, trailingAttr);
        }
        if (!current)
            return; // the word ran to the end of the line
        if (nextWord == std::string::npos) {
            current = formatter_->nextItem();
            position = 0;
        } else {
            position = nextWord;
        }
    }
}

// The fewest spaces (at least one) that reach the width.
std::string spaces_reaching(draw::Ruler& ruler, int width)
{
    std::string spaces(1, ' ');
    while (ruler.width(spaces.c_str()) < width && spaces.size() < 256)
        spaces += ' ';
    return spaces;
}

} // namespace

void write_export_line(std::ostream& out, std::string line, int line_length, std::string wrap_indent)
{
    const std::size_t length = std::size_t(std::max(line_length, 1));
    // Continuation lines must leave room for at least one character of text.
    if (wrap_indent.size() >= length)
        wrap_indent.resize(length - 1);
    while (line.size() > length) {
        // rfind() may return length itself, as a space there still leaves length characters before
        // it: "aaa bbb ccc" with length 7 and an indent of 2 gives "aaa bbb" and "  ccc". A line
        // of spaces alone has text == npos and is cut at the length.
        const std::size_t cut = line.rfind(' ', length);
        const std::size_t text = line.find_first_not_of(' ');
        // A space after the text's start and past the indent the next line gets: break there.
        // Otherwise the word is longer than the line: cut it (the line gets shorter each time).
        if (cut != std::string::npos && cut >= text && cut >= wrap_indent.size() && cut > 0) {
            out << line.substr(0, cut) << '\n';
            line = wrap_indent + line.substr(cut + 1);
        } else {
            out << line.substr(0, length) << '\n';
            line = wrap_indent + line.substr(length);
        }
    }
    out << line << '\n';
}

TraceVwr::TraceVwr(QWidget* parent, Qt::WindowFlags flags, std::unique_ptr<Navigator> navigator)
    : QWidget(parent, flags), top_(std::move(navigator))
{
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    scrollBar_->adjustSize();
    scrollBarWidth_ = scrollBar_->width();
    // Without tracking, the bar's value stays put during a drag; sliderReleased() reads the slider
    // position instead.
    scrollBar_->setTracking(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // A changed font sends FontChange, and changeEvent() then updates the metrics. A font that is
    // already bold is not set again, so they are read here.
    if (!ensureBold())
        updateMetrics();
    updateRange();
    connect(scrollBar_, &QScrollBar::actionTriggered, this, &TraceVwr::scrollBarEvent);
    connect(scrollBar_, &QScrollBar::sliderReleased, this, &TraceVwr::sliderReleased);
}

TraceVwr::~TraceVwr() = default;

int TraceVwr::width(const char* text)
{
    return QFontMetrics(font()).boundingRect(to_qstring(text)).width();
}

void TraceVwr::updateMetrics()
{
    const QFontMetrics metrics(font());
    lineSpacing_ = metrics.lineSpacing();
    gap_ = metrics.descent();
    leftMargin_ = metrics.horizontalAdvance(QLatin1Char('a'));
    penWidth_ = metrics.lineWidth();
    // Leading counts as part of the ascent, so ascent_ + below_ is one full line, and base line +
    // below_ is its bottom.
    ascent_ = metrics.ascent() + metrics.leading();
    below_ = lineSpacing_ - ascent_;
}

bool TraceVwr::ensureBold()
{
    if (font().bold())
        return false;
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    return true;
}

void TraceVwr::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        rightLimit_ = QWidget::width() - scrollBarWidth_ - leftMargin_;
    }
    QWidget::changeEvent(event);
}

void TraceVwr::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = QWidget::width();
    scrollBar_->setGeometry(w - scrollBarWidth_, 0, scrollBarWidth_, height());
    rightLimit_ = w - scrollBarWidth_ - leftMargin_;
}

void TraceVwr::setLineLen(int n)
{
    lineLength_ = n;
    const int text = width(std::string(std::size_t(std::max(n, 0)), '0').c_str());
    setFixedWidth(text + 2 * leftMargin_ + scrollBarWidth_);
    resize(QWidget::width(), height());
    updateGeometry();
}

void TraceVwr::layoutItem(const QFontMetrics& metrics, draw::Formatter* formatter, draw::ItemParserAction& action)
{
    formatter->reset();
    std::unique_ptr<draw::TextItem> piece = formatter->nextLine();
    while (piece) {
        const int x0 = formatter->lineIndent() + leftMargin_;
        const int xw = formatter->wrapIndent() + leftMargin_;
        if (xw >= rightLimit_ && x0 >= rightLimit_)
            action.clipLine(); // not even the line's start fits
        else
            LineLayout(metrics, formatter, action, rightLimit_, x0, xw).run(std::move(piece));
        // Feeding between lines, not after the last one, keeps a painting action on the last base
        // line, from which paintEvent() derives the message's bottom.
        piece = formatter->nextLine();
        if (piece)
            action.lineFeed();
    }
}

int TraceVwr::lineCount(const QFontMetrics& metrics, draw::Formatter* formatter)
{
    formatter->setRuler(this);
    draw::ItemParserLineFeed counter;
    layoutItem(metrics, formatter, counter);
    return counter.count + 1;
}

void TraceVwr::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    visibleCount_ = 0;
    if (isEmpty(top_.get()) || top_->atEnd())
        return;
    std::unique_ptr<Navigator> cursor = top_->clone();
    cursor->formatter()->setRuler(this);
    const QFontMetrics metrics(font());
    QPainter painter(this);
    QPen separator(QColor(QStringLiteral("maroon")));
    separator.setWidth(penWidth_);
    separator.setCapStyle(Qt::FlatCap);
    draw::ItemParserDrawText action(this, &painter, gap_ + ascent_);
    const int h = height();
    for (;;) {
        draw::Formatter* formatter = cursor->formatter();
        // Drawn before the text, as the fill would cover it. The height has to be counted first,
        // because action.y reaches the bottom only after the layout.
        if (selection_ && selection_->equals(cursor.get())) {
            const int top = action.y - ascent_;
            drawSelection(painter, top, top + lineCount(metrics, formatter) * lineSpacing_);
        }
        layoutItem(metrics, formatter, action);
        const int bottom = action.y + below_;
        if (bottom <= h)
            ++visibleCount_;
        cursor->move(1);
        if (cursor->atEnd())
            break;
        // One gap above the separator and one below: with gap 4 and one line of 20, the first text
        // spans 4 to 24, the separator is at 28 and the next text starts at 32. selectAt() and
        // alignBottom() repeat this sum and must change with it.
        const int line = bottom + gap_;
        if (line >= h)
            break;
        painter.setPen(separator);
        painter.drawLine(leftMargin_, line, rightLimit_, line);
        const int next = line + gap_;
        if (next >= h)
            break;
        action.y = next + ascent_;
    }
    // A first message taller than the window would give 0, and a page step down would then not
    // move.
    visibleCount_ = std::max(visibleCount_, 1);
    // The page step waits for the paint, when the number of whole messages is known; the scrolling
    // code just raises the flag.
    if (pageStepPending_) {
        pageStepPending_ = false;
        scrollBar_->setPageStep(visibleCount_);
    }
}

void TraceVwr::drawSelection(QPainter& painter, int top, int bottom)
{
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor fill = QColor::fromHsv(highlight.hsvHue(), 35, palette().color(QPalette::Base).value(), 255);
    const int right = rightLimit_ + leftMargin_;
    painter.fillRect(QRect(1, top, right - 2, bottom - top), fill);
    QPen pen(highlight);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    // a and b are the thicknesses of the top and bottom bands, e that of the sides. With gap 4 and
    // pen width 1, both bands are 3 thick, centred one pixel above top and one below bottom, which
    // stops them short of the separators 4 pixels away.
    const int a = gap_ - (penWidth_ + 1) / 2;
    const int yTop = top - (a + 1) / 2 + 1;
    const int b = gap_ - penWidth_ / 2 - 1;
    const int yBottom = bottom + b / 2;
    const int e = leftMargin_ - 2;
    // A width of 0 would be Qt's one-pixel cosmetic pen: such lines are left out.
    if (a > 0) {
        pen.setWidth(a);
        painter.setPen(pen);
        painter.drawLine(1, yTop, right - 1, yTop);
    }
    if (b > 0) {
        pen.setWidth(b);
        painter.setPen(pen);
        painter.drawLine(1, yBottom, right - 1, yBottom);
    }
    if (e > 0) {
        pen.setWidth(e);
        painter.setPen(pen);
        painter.drawLine(e / 2 + 1, yTop, e / 2 + 1, yBottom);
        painter.drawLine(rightLimit_ + e / 2 + 1, yTop, rightLimit_ + e / 2 + 1, yBottom);
    }
}

void TraceVwr::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // The base class handler normally ignores the press, so an accepted one is already dealt with.
    // Other buttons, chords and modifier keys leave the event unaccepted for the parent.
    if (event->isAccepted() || event->buttons() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        return;
    event->accept();
    selectAt(event->pos().y());
}

void TraceVwr::selectAt(int y)
{
    if (y < gap_ || isEmpty(top_.get()))
        return;
    const QFontMetrics metrics(font());
    std::unique_ptr<Navigator> cursor = top_->clone();
    int zoneStart = gap_;
    bool hit = false;
    while (!cursor->atEnd()) {
        // A zone is the text plus the gaps on both sides of the separator. With gap 4 and one-line
        // messages of 20, the zones end at 32 and 60, so a click on the separator at 28 picks the
        // message above it.
        const int zoneEnd = zoneStart + lineCount(metrics, cursor->formatter()) * lineSpacing_ + 2 * gap_;
        if (zoneEnd >= y) {
            hit = true;
            break;
        }
        zoneStart = zoneEnd;
        cursor->move(1);
    }
    if (hit) {
        if (selection_ && selection_->equals(cursor.get()))
            return;
        selection_ = std::move(cursor);
    } else {
        if (!selection_)
            return;
        selection_.reset();
    }
    update();
    emit selectionChanged();
}

// ---- scrolling -------------------------------------------------------------------------

unsigned TraceVwr::firstPosition() const
{
    if (top_->count() == 1 || top_->atBegin())
        return top_->position();
    std::unique_ptr<Navigator> first = top_->clone();
    first->toBegin();
    return first->position();
}

void TraceVwr::updateRange()
{
    const int n = int(top_->count());
    if (n > 0)
        endPosition_ = int(firstPosition()) + n;
    setRange(n);
}

void TraceVwr::stepRange(int delta)
{
    const int n = int(top_->count());
    // delta == n means the list was empty before, so the old end is stale and is worked out anew.
    // Otherwise the end shifts with the count: one message added to 4 moves it from 4 to 5.
    if (n > 0)
        endPosition_ = delta == n ? int(firstPosition()) + n : endPosition_ + delta;
    setRange(n);
}

void TraceVwr::setRange(int n)
{
    if (n < 2) {
        scrollBar_->setEnabled(false);
        return;
    }
    scrollBar_->setEnabled(true);
    // The offset is the position of the first message, so bar value 0 stands for it and n - 1 for
    // the last.
    scrollOffset_ = endPosition_ - n;
    scrollBar_->setRange(0, n - 1);
    syncValue();
}

void TraceVwr::syncValue()
{
    scrollBar_->setValue(int(top_->position()) - scrollOffset_);
    pageStepPending_ = true;
}

void TraceVwr::scrollBarEvent(int action)
{
    const bool topIsLast = top_->atEnd() || top_->position() + 1 >= top_->count();
    // Qt emits actionTriggered after moving the slider position but before changing the value. A
    // branch that cannot scroll up or page down therefore sets the position back, and a single
    // step needs no syncValue().
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        if (!topIsLast) {
            top_->move(1);
            pageStepPending_ = true;
            update();
        }
        break;
    case QAbstractSlider::SliderSingleStepSub:
        if (top_->atBegin()) {
            scrollBar_->setSliderPosition(scrollBar_->minimum());
        } else {
            top_->move(-1);
            pageStepPending_ = true;
            update();
        }
        break;
    case QAbstractSlider::SliderPageStepAdd:
        // With 10 messages and 4 visible, a page from position 4 goes to 8; from 6 the sum is 10,
        // not below the end, and the slider returns.
        if (int(top_->position()) + visibleCount_ < endPosition_) {
            top_->move(visibleCount_);
            syncValue();
            update();
        } else {
            scrollBar_->setSliderPosition(scrollBar_->value());
        }
        break;
    case QAbstractSlider::SliderPageStepSub:
        if (top_->atBegin()) {
            scrollBar_->setSliderPosition(scrollBar_->minimum());
        } else {
            top_->move(-1);
            alignBottom();
            syncValue();
            update();
        }
        break;
    case QAbstractSlider::SliderToMinimum:
        if (!top_->atBegin()) {
            top_->toBegin();
            pageStepPending_ = true;
            update();
        }
        break;
    case QAbstractSlider::SliderToMaximum:
        if (!topIsLast) {
            top_->toLast();
            pageStepPending_ = true;
            update();
        }
        break;
    default: // slider moves: the release decides
        break;
    }
}

void TraceVwr::sliderReleased()
{
    const int aimed = scrollBar_->sliderPosition() + scrollOffset_;
    const int position = int(top_->position());
    if (aimed != position) {
        top_->move(aimed - position);
        pageStepPending_ = true;
        update();
    }
}

void TraceVwr::ensureVisible(const Navigator& target)
{
    const int p = int(top_->position());
    const int q = int(target.position());
    // With top 3 and 4 visible, positions 3 to 6 need no scroll; 1 becomes the new top, and 9 is
    // placed at the bottom. The visible count is that of the last paint.
    if (q == p || (p < q && q < p + visibleCount_))
        return;
    top_ = target.clone();
    if (q >= p + visibleCount_)
        alignBottom();
}

void TraceVwr::alignBottom()
{
    if (top_->atEnd())
        return;
    const QFontMetrics metrics(font());
    const int h = height();
    // y adds up the heights as paintEvent() would place them. With height 100, gap 4 and one-line
    // messages of 20 it reaches 24, 52, 80 and 108; the last step is too much and is undone, so
    // three messages show. A message taller than the window stays on top by itself.
    int y = lineCount(metrics, top_->formatter()) * lineSpacing_ + gap_;
    for (;;) {
        y += 2 * gap_;
        if (y > h || top_->atBegin())
            break;
        top_->move(-1);
        y += lineCount(metrics, top_->formatter()) * lineSpacing_;
        if (y > h) {
            top_->move(1);
            break;
        }
    }
}

// ---- list changes ----------------------------------------------------------------------

void TraceVwr::notify(int code)
{
    switch (code) {
    case kInsertedAfterSelection:
        // The count already includes the new message, which follows the selection. The view moves
        // before stepRange(), which copies the new top position to the bar.
        if (top_->count() == 1 || !selection_) {
            top_->toBegin();
            selection_ = top_->clone();
        } else {
            selection_->move(1);
            ensureVisible(*selection_);
        }
        stepRange(1);
        emit selectionChanged();
        update();
        break;
    case kSelectedAboutToGo:
        if (!selection_)
            return;
        // The message is still in the list here, so both cursors can step off it before it goes:
        // to the next message, or from the last one to the previous. A lone message leaves top_ at
        // the end. The repaint comes with kRemoved.
        if (top_->count() == 1) {
            selection_.reset();
            top_->move(1);
        } else {
            const int d = selection_->position() + 1 >= selection_->count() ? -1 : 1;
            if (selection_->equals(top_.get()))
                top_->move(d);
            selection_->move(d);
        }
        emit selectionChanged();
        break;
    case kRemoved:
        if (selection_)
            ensureVisible(*selection_);
        stepRange(-1);
        update();
        break;
    case kSelectedChanged:
        update();
        break;
    case kSelectedMoved:
        if (selection_)
            ensureVisible(*selection_);
        syncValue();
        update();
        break;
    case kTopMovedDown:
        // top_ went down one place with its message; stepping back keeps the view at the same
        // position.
        top_->move(-1);
        syncValue();
        update();
        break;
    case kListReplaced:
        top_->toBegin();
        // The selection has its own list pointer, which giving top_ another list does not change,
        // so it is dropped.
        selection_.reset();
        updateRange();
        syncValue();
        emit selectionChanged();
        update();
        break;
    default:
        break;
    }
}

// ---- text export -----------------------------------------------------------------------

void TraceVwr::exportText(std::ostream& out)
{
    if (isEmpty(top_.get()) || top_->atEnd())
        return;
    std::unique_ptr<Navigator> cursor = top_->clone();
    cursor->toBegin();
    cursor->formatter()->setRuler(this);
    for (; !cursor->atEnd(); cursor->move(1)) {
        draw::Formatter* formatter = cursor->formatter();
        formatter->reset();
        for (auto piece = formatter->nextLine(); piece; piece = formatter->nextLine()) {
            // Indents are pixel widths, turned here into spaces. Zero is handled apart, since
            // spaces_reaching() gives at least one space.
            std::string line = formatter->lineIndent() > 0 ? spaces_reaching(*this, formatter->lineIndent()) : "";
            line += piece->text;
            while (auto more = formatter->nextItem())
                line += more->text;
            if (lineLength_ > 0)
                write_export_line(out, line, lineLength_, spaces_reaching(*this, formatter->wrapIndent()));
            else
                out << line << '\n';
        }
    }
}

} // namespace bc
