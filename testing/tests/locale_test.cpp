// Every test program shows what the program shows, whatever the machine's locale: the program's
// locale holds before an application object is made and after, when Qt has taken the C
// library's locale from the environment.

#include "common/program_locale.h"
#include "testing/environment_numbers.h"

#include <QCoreApplication>
#include <QDate>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

class LocaleTest : public QObject
{
    Q_OBJECT

private slots:
    void theProgramLocaleHoldsBeforeAndAfterTheApplication()
    {
        const QString program = sorvan::programLocale(QLocale::system()).name();
        const QString day = QStringLiteral("Thu, 01-06-1995");
        const QString pattern = QStringLiteral("ddd, dd-MM-yyyy");
        QCOMPARE(QLocale().name(), program);
        QCOMPARE(QLocale().toString(QDate(1995, 6, 1), pattern), day);

        int argc = 1;
        char name[] = "testing_locale_test";
        char* argv[] = {name, nullptr};
        const QCoreApplication app(argc, argv);
        QCOMPARE(QLocale().name(), program);
        QCOMPARE(QLocale().toString(QDate(1995, 6, 1), pattern), day);

        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        QCOMPARE(QByteArray(text), QByteArray("1.5"));
        QCOMPARE(std::strtod("2.5", nullptr), 2.5);
        if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("de_")) &&
            !sorvan::testkit::EnvironmentNumbers().decimalComma()) {
            QSKIP("The C library has no German locale here: its numbers were not put to the test.");
        }
    }
};

QTEST_APPLESS_MAIN(LocaleTest)
#include "locale_test.moc"
