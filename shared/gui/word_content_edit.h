#pragma once
// One bus word in four views kept in step: four hexadecimal digits, sixteen binary digits
// and, in two tabs, the command-word and status-word fields. An edit in one view sets the
// other three through their silent setters, so no signal loop arises.

#include "ui_word_content_edit.h"

#include <QWidget>

class WordContentEdit : public QWidget, private Ui_WordContentEdit {
    Q_OBJECT

public:
    explicit WordContentEdit(QWidget* parent = nullptr);

    quint16 value() const { return word_; }
    // Disables or enables the two field editors; the tabs stay selectable.
    void setFieldTabsDisabled(bool disabled);
    bool fieldTabsDisabled() const { return fieldTabsDisabled_; }

signals:
    void valueModified(quint16 word);

public slots:
    void setValue(quint16 word); // every view, no signal

private slots:
    void hexWord_modified(int word);
    void binWord_modified(int word);
    void cmdWord_modified(quint16 word);
    void statWord_modified(quint16 word);

private:
    void init();

    quint16 word_ = 0;
    bool fieldTabsDisabled_ = false;
};
