#pragma once
// A grid of 32 numbered toggle buttons ("00" to "31", four to a row) for choosing a set of
// bus numbers. Every click names the button clicked; each button checks by one of two
// strategies: one click toggles, or a button checked before needs two clicks to uncheck.

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QPushButton>

class SelNumBtn : public QPushButton {
    Q_OBJECT
public:
    enum CheckedStrategy { enSetCheckedTwoClicks = 0, enSetCheckedOneClick = 1 };
    Q_ENUM(CheckedStrategy)

    SelNumBtn(QWidget* parent, int number, CheckedStrategy strategy);

    int number() const { return number_; }
    CheckedStrategy strategy() const { return strategy_; }
    void setStrategy(CheckedStrategy strategy) { strategy_ = strategy; }
    // Another button was clicked: a checked button needs two clicks again.
    void resetClicks() { clicks_ = 0; }

protected:
    void nextCheckState() override;

private:
    int number_;
    int clicks_ = 0;
    CheckedStrategy strategy_;
};

class SelNumTable : public QFrame {
    Q_OBJECT
    Q_PROPERTY(SelNumBtn::CheckedStrategy checkedStrategy READ checkedStrategy WRITE setCheckedStrategy)

public:
    explicit SelNumTable(QWidget* parent = nullptr);

    static constexpr int count() { return 32; }
    void setCheckedStates(const bool states[32]); // emits nothing
    void checkedStates(bool states[32]) const;
    void setButtonFocus(int id);
    void setButtonColor(int id, const QColor& colour);
    void setCheckedStrategy(SelNumBtn::CheckedStrategy strategy);
    SelNumBtn::CheckedStrategy checkedStrategy() const;
    SelNumBtn* button(int id) const;

signals:
    void selected(int id);
    void clicked(int id, bool checked);

private slots:
    void clicked(bool checked);
    void clicked();

private:
    void report(SelNumBtn* source, bool checked);

    QButtonGroup group_;
};
