#pragma once
// Real-number views of the number edits. Nothing in the program creates them yet; they
// complete the family for windows that show a scaled integer or a real value.

#include "shared/gui/num_edit.h"

// A real value with a fixed number of decimals, clamped (never wrapped) to its range.
class DoubleEdit : public AbstractNumEdit {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int floatingDecimals READ floatingDecimals WRITE setFloatingDecimals)

public:
    explicit DoubleEdit(QWidget* parent = nullptr);

    double value() const { return value_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    int floatingDecimals() const { return floatingDecimals_; }
    void setFloatingDecimals(int decimals);

signals:
    void valueEdited(double value);

public slots:
    void setValue(double value);
    void setMinValue(double min);
    void setMaxValue(double max);
    void setRange(double min, double max);

protected slots:
    void textReset() override;
    void textFlush() override;
    void signalEdit() override;
    void rangeFlush() override;
    void formatReset() override;

private:
    void clampTo(double min, double max);

    double value_ = 0;
    double minValue_ = 0;
    double maxValue_ = 100;
};

// An integer shown multiplied by a real factor: value 5 with factor 0.5 reads "2.5".
class DoubleByIntEdit : public IntEdit {
    Q_OBJECT
    Q_PROPERTY(int floatingDecimals READ floatingDecimals WRITE setFloatingDecimals)
    Q_PROPERTY(double factor READ factor WRITE setFactor)

public:
    explicit DoubleByIntEdit(QWidget* parent = nullptr);

    int floatingDecimals() const { return floatingDecimals_; }
    double factor() const { return factor_; }
    void setFloatingDecimals(int decimals);
    void setFactor(double factor); // 0 is stored as 1

protected slots:
    void textReset() override;
    void textFlush() override;
    void rangeFlush() override;
    void formatReset() override;

private:
    double factor_ = 1;
};

// An integer shown multiplied by numerator / denominator.
class FractionByIntEdit : public IntEdit {
    Q_OBJECT
    Q_PROPERTY(int floatingDecimals READ floatingDecimals WRITE setFloatingDecimals)
    Q_PROPERTY(int factorNumerator READ factorNumerator WRITE setFactorNumerator)
    Q_PROPERTY(int factorDenominator READ factorDenominator WRITE setFactorDenominator)

public:
    explicit FractionByIntEdit(QWidget* parent = nullptr);

    int floatingDecimals() const { return floatingDecimals_; }
    int factorNumerator() const { return numerator_; }
    int factorDenominator() const { return denominator_; }
    void setFloatingDecimals(int decimals);
    void setFactorNumerator(int numerator);     // 0 is stored as 1
    void setFactorDenominator(int denominator); // 0 is stored as 1

protected slots:
    void textReset() override;
    void textFlush() override;
    void rangeFlush() override;
    void formatReset() override;

private:
    double scale() const { return double(numerator_) / denominator_; }

    int numerator_ = 1;
    int denominator_ = 1;
};
