#pragma once
// The names of the signals an object emits, in the order they came:
//   fixture::SignalLog log(&controller);
//   box.click();
//   QCOMPARE(log.names(), (QStringList{"rewriteErrorData__changed", "changed"}));

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

namespace fixture {

class SignalLog : public QObject {
    Q_OBJECT

public:
    explicit SignalLog(QObject* sender) : sender_(sender)
    {
        const QMetaObject* meta = sender->metaObject();
        const QMetaMethod record = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(sender, meta->method(i), this, record);
    }

    const QStringList& names() const { return names_; }
    void clear() { names_.clear(); }

private slots:
    void record()
    {
        names_ << QString::fromLatin1(sender_->metaObject()->method(senderSignalIndex()).name());
    }

private:
    QObject* sender_;
    QStringList names_;
};

} // namespace fixture
