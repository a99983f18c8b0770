#pragma once
// The pad of legal word counts of one subaddress: a small frameless tool window with 32
// numbered toggle buttons (green: the count is legal, red: it is not), "Применить" and
// "Отмена". restore() shows it on a row of 32 flags; apply() writes them back.

#include <QWidget>

class QButtonGroup;
class QPushButton;
class miniButton;

class BigNumPad : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFlags = 32;

    BigNumPad(int count, int columns, QWidget* parent);
    ~BigNumPad() override;

    // The button of word count i + 1 (null beyond the pad's count).
    miniButton* numberButton(int i) const;
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void flagsChanged();
    // The pad is about to show: the window moves it where it belongs.
    void needMoveWCNumPad();

public slots:
    // Hides the pad; the flags stay as they were.
    void cancel();
    // Shows the 32 flags (kept by pointer until the next restore) and the pad.
    void restore(bool* flags);

private slots:
    // Writes the 32 buttons' states into the flags, tells, hides the pad.
    void apply();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool* flags_ = nullptr;
    QButtonGroup* group_;
    QPushButton* cancel_;
    QPushButton* apply_;
};
