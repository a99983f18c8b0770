#pragma once
// The small boxes of the communication configuration: each maps one Conf enumeration onto
// its widgets through a fixed table. The value setters emit nothing; setValue throws
// std::runtime_error for a value the table lacks, showValue shows no selection instead.
// Only the user's clicks and highlights emit the boxes' signals.

#include "framework/core/model/conf_enums.h"

#include <QGroupBox>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// The adapter clock: four radio buttons, 12 and 24 MHz on the top row.
class FreqInputBox : public QGroupBox {
    Q_OBJECT
public:
    FreqInputBox(Conf::Freq value, Conf::AvailableFreq available, QWidget* parent = nullptr);

    // Checks the button of the value, also a disabled one; false (nothing checked) when
    // the value has no button.
    bool showValue(Conf::Freq value);
    QRadioButton* button(Conf::Freq value) const;

signals:
    void valueChanged(Conf::Freq value);

public slots:
    void setValue(Conf::Freq value);
    // Enables each button by its bit (1 << its value); the check marks stay.
    void setAvailable(Conf::AvailableFreq available);

private slots:
    void clickedFreq12MhzRB(bool checked);
    void clickedFreq16MhzRB(bool checked);
    void clickedFreq24MhzRB(bool checked);
    void clickedFreq48MhzRB(bool checked);

private:
    QRadioButton* freq12MhzRB_;
    QRadioButton* freq16MhzRB_;
    QRadioButton* freq24MhzRB_;
    QRadioButton* freq48MhzRB_;
};

// Where the adapter's message memory lies, and whether the on-chip memory is cut to 4K.
class RamUseInputBox : public QGroupBox {
    Q_OBJECT
public:
    RamUseInputBox(Conf::RamLocation location, int onCrystalSize, int onBoardSize, QWidget* parent = nullptr);

    bool showLocation(Conf::RamLocation location); // false: nothing checked
    // The cut box is enabled exactly when the on-chip memory is chosen and larger than 4K
    // words; `uncheck` also clears a disabled cut box, without a signal.
    void updateCutEnable(bool uncheck);

signals:
    void locationChanged(Conf::RamLocation location);
    void cutTo4kwChanged(bool cut);

public slots:
    void setLocation(Conf::RamLocation location);
    void setRamOnCrystalSize(int size);
    void setRamOnBoardSize(int size);
    void setCutTo4kw(bool cut);

private slots:
    void clickedUseRamOnCrystalRB(bool checked);
    void clickedUseRamOnBoardRB(bool checked);

private:
    int onCrystalSize_ = 0;
    QRadioButton* useRamOnCrystalRB_;
    QRadioButton* useRamOnBoardRB_;
    QCheckBox* cutTo4kwChBox_;
};

// The time-tag quantum, chosen in a combo box: an entry highlighted in the open list counts
// as chosen, and so does one chosen on the closed box with the keys or the wheel.
class TimeQuantInputBox : public QWidget {
    Q_OBJECT
public:
    explicit TimeQuantInputBox(Conf::TimeQuant value, QWidget* parent = nullptr);

    bool showValue(Conf::TimeQuant value); // false: no entry selected
    QComboBox* comboBox() const { return combo_; }

signals:
    void valueChanged(Conf::TimeQuant value);

public slots:
    void setValue(Conf::TimeQuant value);

private slots:
    void signalChange(int index);

private:
    QLabel* label_;
    QComboBox* combo_;
    int lastIndex_ = 0;
};

// The response time-out, chosen like the time-tag quantum.
class TimeoutInputBox : public QWidget {
    Q_OBJECT
public:
    explicit TimeoutInputBox(Conf::Timeout value, QWidget* parent = nullptr);

    bool showValue(Conf::Timeout value); // false: no entry selected
    // The text of the entry last chosen (highlighted or set); empty when none is.
    QString currentText() const;
    QComboBox* comboBox() const { return combo_; }

signals:
    void valueChanged(Conf::Timeout value);

public slots:
    void setValue(Conf::Timeout value);

private slots:
    void signalChange(int index);

private:
    QLabel* label_;
    QComboBox* combo_;
    int lastIndex_ = 0;
};
