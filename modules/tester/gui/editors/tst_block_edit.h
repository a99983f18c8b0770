#pragma once
// The panel in which the user composes one new element of the test program (a formatted
// message, a free block of words, or a pause/loop control message) and inserts it above or
// below the message current in the program tree. It derives command and status words from
// the address fields, shares one buffer of data words among its three hex editors, fills in
// start gaps and observation times, and after an insertion checks a requested overlay
// against the previous message, telling the user when it was corrected or refused.
//
// It only creates elements; it changes none that exist, saves nothing and never talks to
// the adapter. Number fields are brought into range when their editing finishes (and before
// an element is built), never while the user is still typing.

#include "modules/tester/model/complex_index.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QIntValidator;
class QLineEdit;
class QResizeEvent;
class QScrollArea;

namespace Ui {
class TstBlockEditClass;
}

namespace Tester {
class BaseType;
class BlockGenerate;
class BlockMonitor;
class MessageUsual;
} // namespace Tester

class TstBlockEdit : public QWidget {
    Q_OBJECT

public:
    // Shows a notice about an overlay (title, text); by default a modal message box.
    using OverlayNotifier = std::function<void(const QString& title, const QString& text)>;

    TstBlockEdit(QWidget* parent, Tester::BaseType* frame);
    ~TstBlockEdit() override;

    // The frame new elements go into (not owned); null adds nothing.
    void setFrame(Tester::BaseType* frame);
    void setOverlayNotifier(OverlayNotifier notifier);
    Ui::TstBlockEditClass& form() { return *ui_; }

signals:
    void beginInsert(int position);
    void endInsert();
    void swEdit();

public slots:
    void currentChanged(Tester::ComplexIndex current);
    void enableWidgets();
    void calculate();
    void setDataSize(const QString& text);
    void setBlockDataSize(const QString& text);
    void numberBtnClicked();
    void clearData();
    void IntervalChanged(const QString& text);
    void AddAboveClick();
    void AddBelowClick();
    void resetEdModified(bool modified);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Brings a number field into range when its editing finishes (Enter or focus leaving).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum BlockType { FreeBlock = 0, BcToRt = 1, RtToBc = 2, RtToRt = 3, ModeCommand = 4, Special = 5 };

    void adjustPage(QWidget* page);
    void placeAddBox();
    void clampToRange(QLineEdit* field);
    void clampAllFields();
    QList<QLineEdit*> numberFields() const;
    void addElement(int where);
    void checkOverlay(Tester::BaseType* message);
    void insertElement(const Tester::BaseType& element);
    void notify(const QString& title, const QString& text);
    void addGeneratedWords(Tester::BlockGenerate& block, int count, const quint16* words);
    void addMonitoredWords(Tester::BlockMonitor& block, int count, const quint16* words, bool checkValues);
    // The parts of a formatted message: each appends its block unless it is left out.
    void buildControllerPart(Tester::MessageUsual& message);
    void buildTransmitterPart(Tester::MessageUsual& message);
    void buildReceiverPart(Tester::MessageUsual& message);
    void buildModeControllerPart(Tester::MessageUsual& message);
    void buildModeTerminalPart(Tester::MessageUsual& message);
    int roleBits(int type) const;
    // True when a part shown for the message type is left out ("Пропустить").
    bool skipsAShownPart(int type) const;
    int blockType() const;
    int modeCode() const;
    int insertPosition(int where);

    Tester::ComplexIndex current_;
    int insert_pos_ = 0;
    Tester::BaseType* frame_ = nullptr; // not owned
    std::unique_ptr<Ui::TstBlockEditClass> ui_;
    std::shared_ptr<std::array<quint16, 100>> data_words_;
    QScrollArea* scroll_ = nullptr;
    int bottom_margin_ = 0;
    int scroll_gap_ = 0;
    std::array<QString, 6> interval_texts_;
    OverlayNotifier notifier_;
};
