// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// The command's path module: the parts of a path on either system, names of scripts and temporary
// files, and what is known of a folder before anything is written.
#include "../cli/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr PathSyntax posix{false};
constexpr PathSyntax windows{true};

struct PartsCase {
  PathSyntax syntax;
  const char *path;
  const char *folder;
  const char *last;
};

TEST(Paths, FolderAndLastPart) {
  const PartsCase cases[] = {
      {posix, "a/b", "a", "b"},
      {posix, "a//b", "a", "b"},
      {posix, "a/b/", "a", "b"},
      {posix, "/b", "/", "b"},
      {posix, "//b", "/", "b"},
      {posix, "b", ".", "b"},
      {posix, "/", "/", ""},
      {posix, "", ".", ""},
      {posix, "a\\b", ".", "a\\b"}, // a backslash is part of a name
      {windows, "sub\\r.json", "sub", "r.json"},
      {windows, "sub/r.json", "sub", "r.json"},
      {windows, "sub\\", ".", "sub"},
      {windows, "C:\\r.json", "C:\\", "r.json"},
      {windows, "C:/r.json", "C:/", "r.json"},
      {windows, "C:r.json", "C:", "r.json"},
      {windows, "C:\\", "C:\\", ""},
      {windows, "\\x", "\\", "x"},
  };
  for (const PartsCase &c : cases) {
    EXPECT_EQ(pathFolder(c.path, c.syntax), c.folder) << c.path;
    EXPECT_EQ(pathLast(c.path, c.syntax), c.last) << c.path;
  }
}

TEST(Paths, JoinAndKeys) {
  EXPECT_EQ(pathJoin("a", "b", posix), "a/b");
  EXPECT_EQ(pathJoin("a/", "b", posix), "a/b");
  EXPECT_EQ(pathJoin("", "b", posix), "b");
  EXPECT_EQ(pathJoin("a", "b", windows), "a\\b");
  EXPECT_EQ(pathJoin("a/", "b", windows), "a/b");
  EXPECT_EQ(pathJoin("C:", "b", windows), "C:b");
  EXPECT_EQ(pathKey("Out/A.tuz", posix), "Out/A.tuz");
  EXPECT_EQ(pathKey("Out/A.tuz", windows), "out\\a.tuz");
  EXPECT_TRUE(pathIsAbsolute("/x", posix));
  EXPECT_FALSE(pathIsAbsolute("x/y", posix));
  EXPECT_FALSE(pathIsAbsolute("C:\\x", posix));
  EXPECT_TRUE(pathIsAbsolute("C:\\x", windows));
  EXPECT_TRUE(pathIsAbsolute("\\x", windows));
  EXPECT_FALSE(pathIsAbsolute("C:x", windows));
}

TEST(Paths, ScriptNames) {
  const std::pair<const char *, const char *> cases[] = {
      {"VT220.QAV", "VT220.tuz"}, {"keys.qav", "keys.tuz"},   {"a.b.qav", "a.b.tuz"}, {"x.txt", "x.tuz"},
      {"noext", "noext.tuz"},     {".hidden", ".hidden.tuz"}, {"a.QaV", "a.tuz"},     {"qav", "qav.tuz"},
  };
  for (const auto &[name, script] : cases)
    EXPECT_EQ(pathScriptName(name), script) << name;
  EXPECT_TRUE(pathIsMap("x.qAv"));
  EXPECT_FALSE(pathIsMap(".qav.txt"));
  EXPECT_FALSE(pathIsMap("qav"));
}

bool validUtf8(const std::string &text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size())
      return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    i += length;
  }
  return true;
}

TEST(Paths, TemporaryNames) {
  const std::string plain = pathTemporaryName("a.tuz", 255, 12345);
  EXPECT_EQ(plain.substr(0, 23), ".a.tuz.qav2tuz-partial-");
  EXPECT_EQ(plain.size(), 29u);
  EXPECT_NE(plain, pathTemporaryName("a.tuz", 255, 12346));
  // A long name is shortened to fit, at a character's beginning, for characters of every length.
  for (const std::string character : {"n", "\xc3\xa9", "\xe9\x8d\xb5", "\xf0\x9f\x8e\xb9"}) {
    std::string name;
    while (name.size() + character.size() <= 251)
      name += character;
    name += ".tuz";
    for (const std::size_t longest : {255u, 143u, 40u}) {
      const std::string temporary = pathTemporaryName(name, longest, 7);
      EXPECT_LE(temporary.size(), longest) << character << " " << longest;
      EXPECT_TRUE(validUtf8(temporary)) << character << " " << longest;
      EXPECT_EQ(temporary.compare(0, 1 + character.size(), "." + character), 0);
    }
  }
}

// A folder of the test's own, removed at the end.
struct Scratch {
  std::string path;
  Scratch() {
    char pattern[] = "/tmp/paths_test.XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

TEST(Paths, Forecast) {
  const Scratch scratch;
  const FolderForecast here = pathForecast(scratch.path);
  EXPECT_TRUE(here.exists);
  EXPECT_EQ(here.error, 0);
  EXPECT_EQ(here.rest, "");
  EXPECT_GE(here.longest, 14u);
  // Folders to be made: the names below the nearest one there, each ended by a separator.
  const FolderForecast deep = pathForecast(scratch / "new/sub");
  EXPECT_FALSE(deep.exists);
  EXPECT_EQ(deep.error, 0);
  EXPECT_EQ(deep.rest, "new/sub/");
  EXPECT_TRUE(pathSameFile(deep.base, here.base));
  EXPECT_EQ(pathForecast(scratch / "new/../other").rest, "other/");
  // A file where a folder goes; a link that leads nowhere.
  std::ofstream(scratch / "file") << "x";
  EXPECT_EQ(pathForecast(scratch / "file/sub").error, ENOTDIR);
  ASSERT_EQ(symlink("nowhere", (scratch / "dangling").c_str()), 0);
  EXPECT_EQ(pathForecast(scratch / "dangling/sub").error, ENOENT);
  // A link to a folder is that folder.
  ASSERT_EQ(symlink(scratch.path.c_str(), (scratch / "link").c_str()), 0);
  EXPECT_TRUE(pathSameFile(pathForecast(scratch / "link").base, here.base));
  // A folder of names too long for its file system.
  EXPECT_EQ(pathForecast(scratch / (std::string(300, 'x') + "/sub")).error, ENAMETOOLONG);
}

TEST(Paths, FollowLinks) {
  const Scratch scratch;
  ASSERT_EQ(symlink("b", (scratch / "a").c_str()), 0);
  ASSERT_EQ(symlink("sub/c", (scratch / "b").c_str()), 0);
  EXPECT_EQ(pathFollowLinks(scratch / "a"), scratch / "sub/c");
  EXPECT_EQ(pathFollowLinks(scratch / "plain"), scratch / "plain");
}

TEST(Paths, IdentitySets) {
  IdentitySet set;
  set.add({1, 7, 1});
  set.add({2, 3, 1});
  set.add({1, 7, 1});
  set.add({9, 9, 0}); // an unknown identity is never in a set
  set.seal();
  EXPECT_TRUE(set.contains({2, 3, 1}));
  EXPECT_TRUE(set.contains({1, 7, 1}));
  EXPECT_FALSE(set.contains({1, 3, 1}));
  EXPECT_FALSE(set.contains({9, 9, 0}));
}

} // namespace
