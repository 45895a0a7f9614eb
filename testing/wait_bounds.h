#pragma once

namespace sorvan::testkit {

// How long a test waits for the end of work that is slow by its nature (a megabyte through the
// service and onto a page, thousands of rows of one answer, a large file read). A wait ends as
// soon as its event comes, so the bound costs nothing while the code works; it has to hold on a
// shared machine at a load of twice its cores, where such work takes many times as long as on
// an idle one.
inline constexpr int kSlowWorkWaitMs = 60000;

}  // namespace sorvan::testkit
