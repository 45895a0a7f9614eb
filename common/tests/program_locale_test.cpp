/*
 * Checks that programLocale gives British English for every system locale except American English,
 * including es_US, which still gives en_GB.
 */
#include "common/program_locale.h"

#include <gtest/gtest.h>

// English (United Kingdom) unless the system asks for English (United States).
TEST(ProgramLocale, BritishEnglishUnlessTheSystemIsAmerican)
{
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE", "en_GB"}, {"en_US", "en_US"}, {"C", "en_GB"},     {"en_AU", "en_GB"},
        {"en_GB", "en_GB"}, {"es_US", "en_GB"}, {"fr_CA", "en_GB"}, {"en_IE", "en_GB"},
    };
    for (const auto& [system, shown] : cases) {
        EXPECT_EQ(sorvan::programLocale(QLocale(QString::fromLatin1(system))).name().toStdString(),
                  shown)
            << system;
    }
}
