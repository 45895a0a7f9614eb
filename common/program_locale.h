#pragma once

// Header only, like bounded_text.h: the program and every test program take their locale from
// here, and the cores without Qt link this folder too.

#include <QLocale>

#include <clocale>

namespace sorvan {

// The program speaks English: that of the United Kingdom, unless the system asks for that of
// the United States.
inline QLocale programLocale(const QLocale& system)
{
    const bool us =
        system.language() == QLocale::English && system.territory() == QLocale::UnitedStates;
    return QLocale(QLocale::English, us ? QLocale::UnitedStates : QLocale::UnitedKingdom);
}

// Makes the program's locale the default of every QLocale. Qt's application object takes the C
// library's locale from the environment, and a German one would write and read a decimal comma
// in printf and strtod: the C library's numbers stay those of the C locale. Call it after the
// application object is made.
inline void applyProgramLocale()
{
    QLocale::setDefault(programLocale(QLocale::system()));
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace sorvan
