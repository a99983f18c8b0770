#pragma once
// The pop-up pad of number buttons the module windows ask numbers with. ask_number shows
// the pad at a screen point and runs a nested event loop until the user picks a number
// (its value), asks for "Другие" (-2) or cancels or closes the pad (-1). Callers treat any
// negative result as "no change", and must expect their own state to have changed meanwhile.

#include <QFrame>
#include <QPoint>
#include <QVector>

#include <functional>

class QEventLoop;
class QToolButton;

namespace mko::gui {

class CWNumPad : public QFrame {
    Q_OBJECT

public:
    // Bits of the pad's display mode.
    enum DisplayMode {
        FromOne = 1,    // numbers start at 1, else at 0
        Last30 = 0,     // bits 1-2: the last number
        Last31 = 2,
        Last32 = 4,
        Last31Too = 6,
        WithOthers = 8, // an extra button "Другие"
    };
    static constexpr int kOthers = -2;
    static constexpr int kCancelled = -1;

    CWNumPad(QWidget* parent, int mode, int current);
    ~CWNumPad() override;

    // Runs the pad (through the replaceable asker, when one is set).
    static int ask_number(const QPoint& where, int mode, int current);

    int firstNumber() const { return first_; }
    int lastNumber() const { return last_; }
    bool hasOthers() const { return others_; }
    // The button of a number, or null when the pad has none for it.
    QToolButton* numberButton(int number) const;
    QToolButton* cancelButton() const { return buttons_.value(0); }
    QToolButton* othersButton() const { return others_ ? buttons_.last() : nullptr; }

private slots:
    void accept_clicked(int number);
    void other_clicked();
    void reject();
    void accept();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createButtons();
    void layoutButtons();

    QVector<QToolButton*> buttons_; // cancel, the numbers, "Другие"
    int number_;
    int first_;
    int last_;
    bool others_;
    QEventLoop* loop_ = nullptr;
    bool accepted_ = false;
};

// The display mode for a number edit's range: 0..31 gives 2, 1..32 gives 5, 0..15 gives 0.
int display_mode_for_range(int min, int max);
// ask_number with the display mode of the range.
int ask_number_in_range(const QPoint& where, int min, int max, int current);

// Tests answer the pad instead of showing it: the asker gets the point, mode and current
// number and returns the result. Returns the previous one; an empty function brings the pad back.
using NumberAsker = std::function<int(const QPoint& where, int mode, int current)>;
NumberAsker set_number_asker(NumberAsker asker);

} // namespace mko::gui
