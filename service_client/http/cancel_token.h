#pragma once

#include <QObject>
#include <QString>

namespace brannoc {

// Lets a caller abort requests it started; a request fails with an error of
// kind cancel once its token is cancelled.
class CancelToken : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel(const QString& reason = QString());
    bool isCancelled() const { return _cancelled; }
    const QString& reason() const { return _reason; }

signals:
    void cancelled();

private:
    bool _cancelled = false;
    QString _reason;
};

}  // namespace brannoc
