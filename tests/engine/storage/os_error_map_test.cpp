/*
 * Checks the two tables that turn operating system errors into engine codes, one keyed by native
 * error numbers and one by errno. Both lead to the same codes, so a missing file gives 11010 by
 * either route.
 */
#include "engine/storage/os_error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace nuxtor {
namespace {

TEST(OSErrorMap, NativeErrorsToEngineCodes) {
  struct Case {
    uint32_t native;
    int32_t code;
  } cases[] = {{2, 11010},  {3, 11010},  {4, 11012},  {5, 11013},  {32, 11013}, {65, 11013},
               {183, 11013}, {6, 11014}, {8, 11016},  {14, 11016}, {15, 11023}, {17, 11025},
               {1, 11047},  {19, 11047}, {112, 11047}, {kNativeUnmapped, 11047}};
  // Several native errors share one engine code: 5, 32, 65 and 183 all give 11013. Numbers without
  // a closer match end at 11047.
  for (const Case& c : cases) EXPECT_EQ(EngineErrorForNativeError(c.native), c.code) << c.native;
}

TEST(OSErrorMap, ErrnoToEngineCodes) {
  struct Case {
    int error_number;
    int32_t code;
  } cases[] = {{ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {ENFILE, 11012}, {EACCES, 11013},
               {EPERM, 11013},  {EAGAIN, 11013},  {EBUSY, 11013},  {EEXIST, 11013}, {EBADF, 11014},
               {ENOMEM, 11016}, {ENODEV, 11023},  {EXDEV, 11025},  {EIO, 11047},    {ENOSPC, 11047},
               {0, 11047}};
  // An errno of 0 also gives 11047, so the function returns an error code even when no error was
  // recorded.
  for (const Case& c : cases) EXPECT_EQ(EngineErrorForErrno(c.error_number), c.code) << c.error_number;
}

}  // namespace
}  // namespace nuxtor
