#pragma once
// A text that steps through a list when clicked or when Space is pressed. Nothing in the
// program creates it yet.

#include <QStringList>
#include <QWidget>

class TextSwitch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int index READ index WRITE setIndex)

public:
    explicit TextSwitch(QWidget* parent = nullptr);

    QStringList items() const { return items_; }
    // Keeps the index, taken modulo the new count.
    void setItems(const QStringList& items);
    int index() const { return index_; }

    QSize sizeHint() const override;

signals:
    void switched(int index);

public slots:
    // Stores the index modulo the item count, without a signal. An empty list keeps 0.
    void setIndex(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void advance();
    void updateHint();

    QStringList items_;
    int index_ = 0;
    QSize hint_;
    bool pressed_ = false; // a release advances only after a press this widget took
};
