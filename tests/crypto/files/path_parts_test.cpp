// A path taken apart at its last slash: the folder the *at calls are given a
// handle of, and the name they are given with it, for every spelling the
// library meets (relative, absolute, at the root, doubled slashes).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>

#include "crypto/files/path_parts.h"

namespace quorvath {
namespace {

TEST(PathParts, APathIsItsFolderAndItsNameAtTheLastSlash) {
    struct TCase {
        const char* Path;
        const char* Folder;
        const char* Base;
    };
    const TCase Cases[] = {
        {"a", ".", "a"},
        {"a/b", "a", "b"},
        {"/a", "/", "a"},
        {"/a/b/c", "/a/b", "c"},
        {"a//b", "a/", "b"},
        {"//a", "/", "a"},
        {".a.quorvath-journal", ".", ".a.quorvath-journal"},
        {"/x\xe9y/.f", "/x\xe9y", ".f"},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(FolderOf(Case.Path), Case.Folder) << Case.Path;
        EXPECT_EQ(BaseOf(Case.Path), Case.Base) << Case.Path;
        // A handle of the folder takes the name; no handle, the whole path.
        EXPECT_EQ(NameFrom(3, Case.Path), Case.Base) << Case.Path;
        EXPECT_EQ(NameFrom(AT_FDCWD, Case.Path), Case.Path) << Case.Path;
    }
}

} // namespace
} // namespace quorvath
