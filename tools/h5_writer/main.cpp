// h5_writer demo <out.h5> [--seed N] [--variant K]
// h5_writer fixture <name> <out.h5>
// h5_writer long_texts <out.h5> [length]
// h5_writer long_names <out.h5> [length]
// h5_writer matrix <out.h5> <type> <rows> <cols> [--chunk-rows N] [--compress]
// h5_writer fill <out.h5> [side]
// h5_writer heap_cycle <out.h5>
// h5_writer crash <name> <out.h5>   (the names: crashFixtureNames, crash_fixtures.cpp)
// h5_writer report_line_names <out.h5> [damaged]
// h5_writer damaged_attribute_table <out.h5> [first]
// h5_writer virtual_cross <dir>
// h5_writer many_sources <dir> <count>
// h5_writer many_mappings <out.h5> <count>
// h5_writer mappings_behind_link <dir> <count>
// h5_writer many_linked <dir> <count>
// h5_writer layout_mappings <out.h5> <count> <superblock> <length-size> [user-block]
// h5_writer many_tiles <out.h5> <count> [length] [fail-every] [per-scale]
// h5_writer soft_links <out.h5> <links> [length]
// h5_writer list
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/h5_writer/h5_writer.h"

namespace {

// Prints every command form to stderr. The returned 2 becomes main's exit status, which keeps a
// usage error apart from 1 for a failed write and 0 for success.
int usage()
{
    std::fputs(
        "usage: h5_writer demo <out.h5> [--seed N] [--variant K]\n"
        "       h5_writer fixture <name> <out.h5>\n"
        "       h5_writer long_texts <out.h5> [length]\n"
        "       h5_writer long_names <out.h5> [length]\n"
        "       h5_writer matrix <out.h5> <f64|f32|i32|i64|u32|i16> <rows> <cols>"
        " [--chunk-rows N] [--compress]\n"
        "       h5_writer fill <out.h5> [side]\n"
        "       h5_writer heap_cycle <out.h5>\n"
        "       h5_writer crash <name> <out.h5>\n"
        "       h5_writer report_line_names <out.h5> [damaged]\n"
        "       h5_writer damaged_attribute_table <out.h5> [first]\n"
        "       h5_writer virtual_cross <dir>\n"
        "       h5_writer many_sources <dir> <count>\n"
        "       h5_writer many_mappings <out.h5> <count>\n"
        "       h5_writer mappings_behind_link <dir> <count>\n"
        "       h5_writer many_linked <dir> <count>\n"
        "       h5_writer layout_mappings <out.h5> <count> <superblock> <length-size>"
        " [user-block]\n"
        "       h5_writer many_tiles <out.h5> <count> [length] [fail-every] [per-scale]\n"
        "       h5_writer soft_links <out.h5> <links> [length]\n"
        "       h5_writer list\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // With no arguments the command is empty, matches no branch and falls through to usage.
        const std::string cmd = argc > 1 ? argv[1] : "";
        // Any arguments after list are ignored.
        if (cmd == "list") {
            for (const auto& name : sorvan::h5w::fixtureNames()) {
                std::printf("%s\n", name.c_str());
            }
            return 0;
        }
        if (cmd == "demo" && argc >= 3) {
            sorvan::h5w::DemoOptions options;
            // Options come in name-value pairs starting at argv[3]. The loop stops before a name
            // that has no value, and an unknown name gives usage before anything is written.
            for (int i = 3; i + 1 < argc; i += 2) {
                const std::string opt = argv[i];
                if (opt == "--seed") {
                    options.seed = std::stoull(argv[i + 1]);
                } else if (opt == "--variant") {
                    options.variant = std::stoi(argv[i + 1]);
                } else {
                    return usage();
                }
            }
            // argv[0], the command and the path make three arguments, so complete pairs keep argc
            // odd. For example, demo out.h5 --seed 7 gives argc 5, while demo out.h5 --seed gives
            // 4 and is refused here.
            if (argc % 2 == 0) {
                return usage();
            }
            sorvan::h5w::writeDemo(argv[2], options);
            return 0;
        }
        if (cmd == "fixture" && argc == 4) {
            sorvan::h5w::writeFixture(argv[2], argv[3]);
            return 0;
        }
        if (cmd == "fill" && (argc == 3 || argc == 4)) {
            // The side defaults to 20000 when it is not given.
            sorvan::h5w::writeFillValues(argv[2], argc == 4 ? std::stoll(argv[3]) : 20000);
            return 0;
        }
        if (cmd == "damaged_attribute_table" && (argc == 3 || argc == 4)) {
            // Any fourth argument other than the exact word first counts as false.
            sorvan::h5w::writeDamagedAttributeTable(argv[2],
                                                    argc == 4 && std::string(argv[3]) == "first");
            return 0;
        }
        if (cmd == "crash" && argc == 4) {
            sorvan::h5w::writeCrashFixture(argv[2], argv[3]);
            return 0;
        }
        if (cmd == "report_line_names" && (argc == 3 || argc == 4)) {
            // As with first above, only the exact word damaged turns damage on.
            sorvan::h5w::writeReportLineNames(argv[2],
                                              argc == 4 && std::string(argv[3]) == "damaged");
            return 0;
        }
        if (cmd == "heap_cycle" && argc == 3) {
            sorvan::h5w::writeHeapCycle(argv[2]);
            return 0;
        }
        if (cmd == "virtual_cross" && argc == 3) {
            sorvan::h5w::writeVirtualCross(argv[2]);
            return 0;
        }
        if (cmd == "many_sources" && argc == 4) {
            sorvan::h5w::writeManySources(argv[2], std::stoll(argv[3]));
            return 0;
        }
        if (cmd == "many_mappings" && argc == 4) {
            sorvan::h5w::writeManyMappings(argv[2], std::stoll(argv[3]));
            return 0;
        }
        if (cmd == "mappings_behind_link" && argc == 4) {
            sorvan::h5w::writeMappingsBehindLink(argv[2], std::stoll(argv[3]));
            return 0;
        }
        if (cmd == "many_linked" && argc == 4) {
            sorvan::h5w::writeManyLinkedFiles(argv[2], std::stoll(argv[3]));
            return 0;
        }
        if (cmd == "layout_mappings" && (argc == 6 || argc == 7)) {
            sorvan::h5w::LayoutForm form;
            form.superblock = std::stoi(argv[4]);
            // The object header form follows the superblock: superblock 0 or 1 gives 1, and 2 or
            // more gives 2.
            form.objectHeader = form.superblock >= 2 ? 2 : 1;
            form.lengthSize = std::stoul(argv[5]);
            sorvan::h5w::writeLayoutMappings(argv[2], form, std::stoll(argv[3]));
            // The user block is added only after the whole file has been written, as a separate
            // step on the finished file.
            if (argc == 7) {
                sorvan::h5w::addUserBlock(argv[2], std::stoll(argv[6]));
            }
            return 0;
        }
        if (cmd == "long_texts" && (argc == 3 || argc == 4)) {
            sorvan::h5w::writeLongTexts(argv[2], argc == 4 ? std::stoll(argv[3]) : 1000000);
            return 0;
        }
        if (cmd == "long_names" && (argc == 3 || argc == 4)) {
            sorvan::h5w::writeLongNames(argv[2], argc == 4 ? std::stoll(argv[3]) : 5000);
            return 0;
        }
        if (cmd == "many_tiles" && argc >= 4 && argc <= 7) {
            // Trailing optional arguments default to length 256, fail-every 0 and per-scale 1000.
            // A later one can be given only together with the ones before it.
            sorvan::h5w::writeManyTiles(
                argv[2], std::stoll(argv[3]), argc >= 5 ? std::stoll(argv[4]) : 256,
                argc >= 6 ? std::stoll(argv[5]) : 0, argc == 7 ? std::stoll(argv[6]) : 1000);
            return 0;
        }
        if (cmd == "soft_links" && (argc == 4 || argc == 5)) {
            sorvan::h5w::writeSoftLinks(argv[2], std::stoll(argv[3]),
                                        argc == 5 ? std::stoll(argv[4]) : 100);
            return 0;
        }
        if (cmd == "matrix" && argc >= 6) {
            std::int64_t chunkRows = 0;
            bool compress = false;
            // Options after cols may come in any order. --chunk-rows consumes the next argument,
            // and a trailing --chunk-rows with no value gives usage.
            for (int i = 6; i < argc; ++i) {
                const std::string opt = argv[i];
                if (opt == "--chunk-rows" && i + 1 < argc) {
                    chunkRows = std::stoll(argv[++i]);
                } else if (opt == "--compress") {
                    compress = true;
                } else {
                    return usage();
                }
            }
            // chunkRows stays 0 and compress stays false unless their options appear.
            sorvan::h5w::writeMatrix(argv[2], argv[3], std::stoll(argv[4]), std::stoll(argv[5]),
                                     chunkRows, compress);
            return 0;
        }
        // A known command with the wrong argument count also ends here.
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "h5_writer: %s\n", e.what());
        return 1;
    }
}
