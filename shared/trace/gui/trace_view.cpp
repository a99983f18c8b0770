/*
 * Shows a window onto a list of messages, placed by one top position: a message index and the
 * number of its lines hidden above the view. Scrolling moves that position with setTop, relayout
 * renders from it into the cache until the view is full, and painting and mouse hits read only the
 * cache. The cache is therefore out of step between setTop and relayout, so a scroll slot that
 * moves the top ends with relayout and update. Changes of data, line length or detail go through a
 * one-shot timer instead. A second renderer counts lines without touching the cache.
 */
#include "shared/trace/gui/trace_view.h"

#include "framework/core/critical_box.h"
#include "shared/text/draw_text.h"
#include "shared/trace/gui/trace_scroll.h"
#include "shared/trace/message_renderer.h"
#include "shared/trace/trace.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QToolButton>

// Resources of a static library are registered by hand, outside any namespace.
static void init_trace_icons()
{
    // The static local runs the registration once, however many views are created.
    static const bool done = [] {
        Q_INIT_RESOURCE(trace_icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// increment, decrement and updateLenButtons spell out the same three values, so a change here has
// to be made there too.
const int kLineLens[] = {26, 46, 86};
const int kRefreshMs = 100;
const int kFollowMs = 200;
const int kTop = 3;  // y of the first line
const int kLeft = 5; // x of every line
const int kButton = 15;

QFont trace_font()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(font.pointSize() - 3);
    return font;
}

QToolButton* small_button(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->resize(kButton, kButton);
    return button;
}

} // namespace

TraceView::TraceView(QWidget* parent)
    : QFrame(parent), trace_(trace::EmptyTrace::instance()), scroll_(new MTTraceScroll(this)), cache_(46),
      measureBlock_(46)
{
    init_trace_icons();
    rebuildRenderers();

    widen_ = small_button(this);
    widen_->setArrowType(Qt::RightArrow);
    widen_->setToolTip(tr("Шире"));
    narrow_ = small_button(this);
    narrow_->setArrowType(Qt::LeftArrow);
    narrow_->setToolTip(tr("Уже"));
    searchButton_ = small_button(this);
    searchButton_->setIcon(QIcon(QStringLiteral(":/icons/search.png")));
    searchButton_->setToolTip(tr("Поиск"));
    connect(widen_, &QToolButton::released, this, &TraceView::increment);
    connect(narrow_, &QToolButton::released, this, &TraceView::decrement);
    connect(searchButton_, &QToolButton::released, this, &TraceView::search);

    connect(scroll_, &MTTraceScroll::down, this, &TraceView::scrollDown);
    connect(scroll_, &MTTraceScroll::up, this, &TraceView::scrollUp);
    connect(scroll_, &MTTraceScroll::pageDown, this, &TraceView::scrollPageDown);
    connect(scroll_, &MTTraceScroll::pageUp, this, &TraceView::scrollPageUp);
    connect(scroll_, &MTTraceScroll::home, this, &TraceView::scrollHome);
    connect(scroll_, &MTTraceScroll::end, this, &TraceView::scrollEnd);
    followTimer_.setInterval(kFollowMs);
    connect(&followTimer_, &QTimer::timeout, this, &TraceView::scrollEnd);

    setFont(trace_font());
    relayout();
    layoutChildren();
    resize(preferredWidth(), 300);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(width());
    updateLenButtons();
    setTop(0, 0);
}

TraceView::~TraceView() = default;

// The mode is fixed when a renderer is constructed, so a new mode needs new renderers, and the
// extended flag has to be set on them again. Both get the same settings: lines counted by the
// measurer must match the lines that the cache will hold.
void TraceView::rebuildRenderers()
{
    renderer_ = std::make_unique<MessageRenderer>(&cache_.block, uint16_t(mode_));
    renderer_->setShowExtendedInfo(extended_);
    measurer_ = std::make_unique<MessageRenderer>(&measureBlock_, uint16_t(mode_));
    measurer_->setShowExtendedInfo(extended_);
}

// ---- geometry

int TraceView::scrollColumnWidth() const
{
    // The extra 15 pixels are the strip at the right edge where layoutChildren puts the small
    // buttons, kButton wide.
    return scroll_->width() + 15;
}

int TraceView::preferredWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * lineLen_ + scrollColumnWidth() + 10;
}

QSize TraceView::sizeHint() const
{
    return QSize(preferredWidth(), 300);
}

QSize TraceView::minimumSizeHint() const
{
    return QSize(preferredWidth(), 300);
}

int TraceView::visibleLineCount() const
{
    const QFontMetrics fm(font());
    const int available = height() - kTop;
    if (available <= 0)
        return 0;
    // The last line needs only the font height, not the spacing below it. With a widget height of
    // 300, a spacing of 15 and a font height of 12, 297 pixels give 19 lines and a rest of 12, so
    // a 20th line counts as visible.
    int lines = available / fm.lineSpacing();
    if (available % fm.lineSpacing() >= fm.height())
        ++lines;
    return lines;
}

void TraceView::layoutChildren()
{
    const int w = width();
    const int columnWidth = scrollColumnWidth();
    {
        const QSignalBlocker blocker(scroll_);
        scroll_->setGeometry(w - columnWidth, 0, scroll_->width(), height());
    }
    widen_->setGeometry(w - kButton, 0, kButton, kButton);
    narrow_->setGeometry(w - kButton, 20, kButton, kButton);
    searchButton_->setGeometry(w - kButton, height() - kButton, kButton, kButton);
}

// ---- the cache

void TraceView::resetCache()
{
    cache_.block.clear();
    // The list keeps at least one entry, as other methods read lineCounts[0] unchecked; 0 there
    // means that the count is not known.
    cache_.lineCounts = {0};
    cache_.firstMessage = 0;
    cache_.lineOffset = 0;
    cache_.visibleLines = 0;
}

void TraceView::relayout()
{
    cache_.block.clear();
    cache_.lineCounts = {0};
    const unsigned n = trace_->size();
    const int visible = visibleLineCount();
    unsigned i = unsigned(cache_.firstMessage);
    int last = cache_.lineOffset;
    bool first = true;
    while (i < n && last < cache_.lineOffset + visible) {
        const int k = renderer_->render_trace_message(*trace_, i);
        if (k < 0) {
            showReadError(i, renderer_->errorText());
            break;
        }
        if (first) {
            cache_.lineCounts[0] = k;
            // A wider line or fewer details may leave the top message shorter than the
            // lines hidden above the view: its last line goes to the top then.
            if (cache_.lineOffset >= k)
                cache_.lineOffset = qMax(0, k - 1);
            last = k - 1;
            first = false;
        } else {
            cache_.lineCounts.append(k);
            last += k;
        }
        ++i;
    }
    cache_.visibleLines = visible;
}

int TraceView::measure(unsigned index)
{
    // Rendering appends to the block, so the previous message has to be removed first.
    measureBlock_.clear();
    const int k = measurer_->render_trace_message(*trace_, index);
    if (k < 0)
        showReadError(index, measurer_->errorText());
    return k;
}

// Finds the top position that puts the last line of the trace on the last visible line, by adding
// up line counts backwards from the end. With 20 visible lines and messages of 8 lines the sum
// goes 8, 16, 24, so the third message from the end is at the top with 24 - 20 = 4 lines hidden.
TraceView::Position TraceView::bottomPosition()
{
    const unsigned n = trace_->size();
    if (n == 0)
        return {};
    const int visible = visibleLineCount();
    const BottomKey key{trace_, n, visible, lineLen_, extended_, int(mode_)};
    if (key == bottomKey_)
        return bottom_;
    int sum = 0;
    unsigned i = n;
    while (i > 0 && sum < visible) {
        --i;
        const int k = measure(i);
        // The current top is returned so that clamping moves nothing, and the result is not stored
        // under the key, so the next call tries again.
        if (k < 0)
            return {cache_.firstMessage, cache_.lineOffset};
        sum += k;
    }
    bottom_ = sum < visible ? Position{} : Position{int(i), sum - visible}; // all fits: the top
    bottomKey_ = key;
    return bottom_;
}

// Moves the top only towards the start, and returns true when it had to.
bool TraceView::clampToBottom()
{
    const Position b = bottomPosition();
    if (b.message < cache_.firstMessage) {
        setTop(b.message, b.offset);
        return true;
    }
    if (b.message == cache_.firstMessage && b.offset < cache_.lineOffset) {
        setTop(b.message, b.offset);
        return true;
    }
    return false;
}

// Changes the position only; the block and the later line counts still belong to the old top until
// relayout runs. The count of the top message survives a move within that message, which lets
// single steps go on without measuring it again.
void TraceView::setTop(int message, int offset)
{
    if (message != cache_.firstMessage)
        cache_.lineCounts[0] = 0; // not known for the new top message until it is rendered
    cache_.firstMessage = message;
    cache_.lineOffset = offset;
    scroll_->setUpButtonsEnabled(message != 0 || offset != 0);
}

int TraceView::messageAtLine(int line) const
{
    if (line < 0)
        return -1;
    int end = cache_.lineCounts[0] - cache_.lineOffset;
    if (line < end)
        return cache_.lineCounts[0] > 0 ? cache_.firstMessage : -1;
    for (int k = 1; k < cache_.lineCounts.size(); ++k) {
        end += cache_.lineCounts[k];
        if (line < end)
            return cache_.firstMessage + k;
    }
    return -1;
}

void TraceView::showReadError(unsigned index, const QString& text)
{
    // A recording whose file write failed keeps only the records that reached the disk: the
    // trace can end before a message the view counted a moment ago. Its news lays the view
    // out again; only a message that the trace still holds and cannot give is an error.
    if (index < trace_->size())
        showError(text);
}

void TraceView::showError(const QString& text)
{
    if (errorShown_)
        return;
    // Set before the box opens, so that an error reported while it is open does not open another.
    // setTrace clears it.
    errorShown_ = true;
    mko::core::show_critical_box(this, tr("Ошибка"), text);
}

// ---- trace, refresh, settings

void TraceView::setTrace(trace::Trace* trace)
{
    disconnect(trace_, &trace::Trace::dataChanged, this, &TraceView::dataChanged);
    if (refreshTimer_ != 0)
        killTimer(refreshTimer_);
    refreshTimer_ = 0;
    // Has to come before setTop(0, 0), which would keep the old trace's line count if its message
    // 0 was at the top.
    resetCache();
    errorShown_ = false;
    trace_ = trace ? trace : trace::EmptyTrace::instance();
    // A new trace could have the address and size of an earlier one, so the key alone would not
    // tell them apart.
    bottomKey_ = BottomKey();
    selected_ = -1;
    lastFound_ = -1;
    setTop(0, 0);
    relayout();
    layoutChildren();
    update();
    connect(trace_, &trace::Trace::dataChanged, this, &TraceView::dataChanged);
}

void TraceView::dataChanged()
{
    bottomKey_ = BottomKey(); // a ring keeps its size while its messages change
    startRefresh();
}

void TraceView::startRefresh()
{
    // A running timer is not restarted: a steady stream of changes would otherwise put the refresh
    // off again and again.
    if (refreshTimer_ == 0)
        refreshTimer_ = startTimer(kRefreshMs, Qt::PreciseTimer);
}

void TraceView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != refreshTimer_) {
        QFrame::timerEvent(event);
        return;
    }
    killTimer(refreshTimer_);
    refreshTimer_ = 0;
    // The trace may have become shorter, so the top has to be brought back into range before
    // rendering starts from it.
    clampToBottom();
    relayout();
    layoutChildren();
    update();
}

void TraceView::setShowExtendedInfo(bool on)
{
    if (on == extended_)
        return;
    extended_ = on;
    renderer_->setShowExtendedInfo(on);
    measurer_->setShowExtendedInfo(on);
    startRefresh();
}

bool TraceView::showExtendedInfo() const
{
    return extended_;
}

void TraceView::setMode(Mode mode)
{
    mode_ = mode;
    rebuildRenderers();
}

void TraceView::setLineLen(int len)
{
    if (std::find(std::begin(kLineLens), std::end(kLineLens), len) == std::end(kLineLens))
        throw len;
    if (len != lineLen_) {
        lineLen_ = len;
        applyLineLen();
    }
    updateLenButtons();
}

void TraceView::increment()
{
    if (lineLen_ != 86) {
        lineLen_ = lineLen_ == 26 ? 46 : 86;
        applyLineLen();
    }
    updateLenButtons();
}

void TraceView::decrement()
{
    if (lineLen_ != 26) {
        lineLen_ = lineLen_ == 86 ? 46 : 26;
        applyLineLen();
    }
    updateLenButtons();
}

void TraceView::applyLineLen()
{
    // The blocks are assigned in place because the renderers hold pointers to them. This comes
    // before the width changes, as a resize can run relayout at once, which has to render at the
    // new length. Line counts of the old length no longer apply.
    cache_.block = TextBlock(lineLen_);
    cache_.lineCounts = {0};
    measureBlock_ = TextBlock(lineLen_);
    setFixedWidth(preferredWidth());
    resize(preferredWidth(), height());
    updateGeometry();
    emit lineLenChanged(lineLen_);
    startRefresh();
}

void TraceView::updateLenButtons()
{
    narrow_->setEnabled(lineLen_ != 26);
    widen_->setEnabled(lineLen_ != 86);
}

void TraceView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        setFixedWidth(preferredWidth());
    QFrame::changeEvent(event);
}

void TraceView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutChildren();
    relayout();
}

// ---- scrolling

int TraceView::topLineCount()
{
    // Fills in the count that setTop cleared, without rendering the screen. A message that cannot
    // be measured counts as 0 lines, so stepDown passes on to the next one.
    if (cache_.lineCounts[0] == 0 && unsigned(cache_.firstMessage) < trace_->size()) {
        const int k = measure(unsigned(cache_.firstMessage));
        cache_.lineCounts[0] = qMax(0, k);
    }
    return cache_.lineCounts[0];
}

// Exactly at the bottom the first clamp does nothing; the step then goes one line too far and the
// last clamp takes it back. With the bottom at message 7, offset 4, the top goes to offset 5 and
// returns to 4.
void TraceView::stepDown()
{
    if (clampToBottom())
        return;
    int message = cache_.firstMessage;
    int offset = cache_.lineOffset + 1;
    if (offset >= topLineCount()) {
        ++message;
        offset = 0;
        const int n = int(trace_->size());
        if (message >= n)
            message = qMax(0, n - 1);
    }
    setTop(message, offset);
    clampToBottom();
}

bool TraceView::stepUp()
{
    if (cache_.firstMessage == 0 && cache_.lineOffset == 0)
        return false;
    if (cache_.lineOffset > 0) {
        setTop(cache_.firstMessage, cache_.lineOffset - 1);
        return true;
    }
    const int previous = cache_.firstMessage - 1;
    const int k = measure(unsigned(previous));
    if (k < 0)
        return false;
    // The last line of the previous message comes to the top: offset 4 for a message of 5 lines.
    // The count is stored after setTop, which clears it when the message changes.
    setTop(previous, qMax(0, k - 1));
    cache_.lineCounts[0] = k;
    return true;
}

void TraceView::scrollDown()
{
    // Following is not switched off here as it is for upward moves: setFollow disables the down
    // buttons while it is on.
    stepDown();
    relayout();
    update();
}

void TraceView::scrollUp()
{
    setFollow(false);
    if (stepUp()) {
        relayout();
        update();
    }
}

void TraceView::scrollPageDown()
{
    for (int i = visibleLineCount(); i > 0; --i)
        stepDown();
    relayout();
    update();
}

void TraceView::scrollPageUp()
{
    setFollow(false);
    for (int i = visibleLineCount(); i > 0; --i)
        if (!stepUp())
            break;
    relayout();
    update();
}

void TraceView::scrollHome()
{
    setFollow(false);
    setTop(0, 0);
    relayout();
    update();
}

void TraceView::scrollEnd()
{
    // Runs for the end button and for each tick of the follow timer; bottomPosition usually
    // answers from its stored result when nothing has changed.
    const Position b = bottomPosition();
    setTop(b.message, b.offset);
    relayout();
    update();
    setFollow(true);
}

void TraceView::scrollToMessage(int index)
{
    // Following would take the view straight back to the end, away from the message asked for.
    setFollow(false);
    setTop(index, 0);
    // A message near the end cannot reach the top: with 100 messages of one line and 20 visible
    // lines, asking for 95 leaves 80 at the top.
    clampToBottom();
    relayout();
    update();
}

void TraceView::triggerAction(int code)
{
    scroll_->triggerAction(code);
}

void TraceView::setFollow(bool on)
{
    scroll_->setDownButtonsEnabled(!on);
    // The checks keep a repeated call from restarting the interval.
    if (on && !followTimer_.isActive())
        followTimer_.start();
    else if (!on && followTimer_.isActive())
        followTimer_.stop();
}

// ---- selection and input

void TraceView::setSelected(unsigned index)
{
    const unsigned n = trace_->size();
    if (index >= n) {
        qWarning("%s: index to big, idx %u, trace size: %u", "TraceView::setSelected", index, n);
        return;
    }
    selected_ = int(index);
    update();
}

void TraceView::mousePressEvent(QMouseEvent* event)
{
    if (event->x() < width() - scrollColumnWidth()) {
        const int line = (event->y() - kTop) / QFontMetrics(font()).lineSpacing();
        const int message = event->y() >= kTop ? messageAtLine(line) : -1;
        if (message != -1 && message != selected_) {
            selected_ = message;
            update();
        }
    }
    QFrame::mousePressEvent(event);
}

void TraceView::keyPressEvent(QKeyEvent* event)
{
    // The keyboard reaches the view through the trace control's actions (triggerAction).
    event->accept();
}

// ---- painting

void TraceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int textWidth = width() - scrollColumnWidth();
    painter.fillRect(0, 0, textWidth, height(), Qt::white);
    painter.setBrush(Qt::black);
    painter.setFont(font());
    const QFontMetrics fm(font());
    QPen pen(QColor(QStringLiteral("maroon")));
    pen.setWidth(fm.lineWidth());
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(Qt::black);

    const QVector<TextBlock::Line>& lines = cache_.block.lines();
    const int spacing = fm.lineSpacing();
    bool frameDrawn = false;
    int y = kTop;
    for (int v = 0; v < cache_.visibleLines; ++v, y += spacing) {
        const int index = cache_.lineOffset + v;
        if (index >= lines.size())
            break;
        // The frame fills its background, so it has to be drawn before the first visible line of
        // the selected message, and only once.
        if (!frameDrawn && selected_ >= 0 && messageAtLine(v) == selected_) {
            const int k = selected_ - cache_.firstMessage;
            const bool top = k > 0 || cache_.lineOffset == 0;
            // For the top message only the lines below the hidden ones count: 5 lines with offset
            // 2 give a frame of 3. Its top edge is left out then, as the message begins above the
            // view.
            const int owned = k == 0 ? cache_.lineCounts[0] - cache_.lineOffset : cache_.lineCounts[k];
            drawSelectionFrame(painter, y, y + spacing * owned, top);
            frameDrawn = true;
        }
        draw_text_line(&painter, QPoint(kLeft, y), font(), lines[index], lineLen_);
    }
}

void TraceView::drawSelectionFrame(QPainter& painter, int y0, int y1, bool topEdge)
{
    // The text lines drawn afterwards rely on the painter's black pen, so the state is restored at
    // the end.
    painter.save();
    const QColor c = palette().color(QPalette::Highlight);
    QColor fill = QColor::fromHsv(c.hsvHue(), 35, palette().color(QPalette::Base).value(), 255);
    const QFontMetrics fm(font());
    const int w = width() - scrollColumnWidth() - 5;
    const int d = fm.descent();
    const int l = fm.lineWidth();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRect(1, y0, w + 3, y1 - y0);

    QPen pen(c);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    // The edge widths derive from the descent, to keep the lines thin beside the text. A descent
    // of 4 and a line width of 1 give 3 pixels for both edges, centred on y0 - 1 and y1 - 1.
    const int topWidth = d - ((l + 1) / 2);
    const int topY = y0 - ((topWidth + 1) / 2) + 1;
    const int bottomWidth = d - (l / 2) - 1;
    const int bottomY = y1 - (bottomWidth / 2);
    if (topEdge) {
        pen.setWidth(topWidth);
        painter.setPen(pen);
        painter.drawLine(1, topY, w + 4, topY);
    }
    pen.setWidth(bottomWidth);
    painter.setPen(pen);
    painter.drawLine(1, bottomY, w + 4, bottomY);
    pen.setWidth(3);
    painter.setPen(pen);
    painter.drawLine(2, topY, 2, bottomY);
    painter.drawLine(w + 2, topY, w + 2, bottomY);
    painter.restore();
}
