// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What the shell tests ask of a program of their own rather than of a tool a machine may lack, so
// that their checks run wherever the tests build:
//
//   shell_helper json [-p] [-r] FILE POINTER
//       FILE must be one strict JSON value (strict_json.h); prints each value at POINTER, one a
//       line, in the order of the file. POINTER is a JSON pointer (RFC 6901) in which a step `*`
//       stands for every element of an array or every member of an object; "" is the whole value.
//       A number, true, false, null and a string are printed as their JSON text (a string with its
//       quotes and escapes, as written), an array as [N] and an object as {N}, N the count of what
//       they hold. -r prints a string's characters instead, its escapes undone; -p puts each
//       value's own pointer and a tab before it. Status 0 when something is at POINTER, 1 when
//       nothing is or the file is no strict JSON, 2 for a usage error.
//   shell_helper socket PATH
//       binds a Unix domain socket at PATH and ends, leaving the socket there.
#include "strict_json.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A value of a text that strict_json has found whole: scalars keep their JSON text.
struct Value {
  char kind = 0; // '{', '[' or 's' for a scalar
  std::string text;
  std::vector<std::pair<std::string, Value>> members; // object members, names decoded; array elements with ""
};

class Parser {
public:
  explicit Parser(std::string_view text) : text_(text) {}
  Value value() {
    space();
    Value v;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      v.kind = c;
      const char close = c == '{' ? '}' : ']';
      ++at_;
      space();
      if (text_[at_] == close) {
        ++at_;
        return v;
      }
      for (;;) {
        space();
        std::string name;
        if (c == '{') {
          name = decode(scalar());
          space();
          ++at_; // ':'
        }
        v.members.emplace_back(std::move(name), value());
        space();
        if (text_[at_++] == close)
          return v;
      }
    }
    v.kind = 's';
    v.text = scalar();
    return v;
  }

  // The JSON text of the string at `quoted` with its escapes undone, in UTF-8.
  static std::string decode(std::string_view quoted) {
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
      if (quoted[i] != '\\') {
        out += quoted[i];
        continue;
      }
      const char e = quoted[++i];
      if (e != 'u') {
        const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        out += to[from.find(e)];
        continue;
      }
      unsigned long point = std::stoul(std::string(quoted.substr(i + 1, 4)), nullptr, 16);
      i += 4;
      if (point >= 0xd800 && point <= 0xdbff) {
        point = 0x10000 + ((point - 0xd800) << 10) +
                (std::stoul(std::string(quoted.substr(i + 3, 4)), nullptr, 16) - 0xdc00);
        i += 6;
      }
      utf8(point, out);
    }
    return out;
  }

private:
  std::string_view text_;
  std::size_t at_ = 0;

  void space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr)
      ++at_;
  }
  std::string scalar() {
    const std::size_t from = at_;
    if (text_[at_] == '"') {
      for (++at_; text_[at_] != '"'; ++at_)
        if (text_[at_] == '\\')
          ++at_;
      ++at_;
    } else {
      while (at_ < text_.size() && std::strchr(",]} \t\r\n", text_[at_]) == nullptr)
        ++at_;
    }
    return std::string(text_.substr(from, at_ - from));
  }
  static void utf8(unsigned long point, std::string &out) {
    const auto put = [&](unsigned long bits) { out += static_cast<char>(bits); };
    if (point < 0x80) {
      put(point);
    } else if (point < 0x800) {
      put(0xc0 | point >> 6), put(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
      put(0xe0 | point >> 12), put(0x80 | (point >> 6 & 0x3f)), put(0x80 | (point & 0x3f));
    } else {
      put(0xf0 | point >> 18), put(0x80 | (point >> 12 & 0x3f)), put(0x80 | (point >> 6 & 0x3f)),
          put(0x80 | (point & 0x3f));
    }
  }
};

// A pointer's steps, each with ~1 and ~0 undone.
std::vector<std::string> stepsOf(const std::string &pointer) {
  std::vector<std::string> steps;
  for (std::size_t at = 0; at < pointer.size();) {
    const std::size_t next = pointer.find('/', at + 1);
    std::string step = pointer.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    for (std::size_t i = 0; (i = step.find('~', i)) != std::string::npos; ++i)
      step.replace(i, 2, step.compare(i, 2, "~1") == 0 ? "/" : "~");
    steps.push_back(step);
    at = next == std::string::npos ? pointer.size() : next;
  }
  return steps;
}

std::string escapedStep(std::string step) {
  for (std::size_t i = 0; i < step.size(); ++i)
    if (step[i] == '~' || step[i] == '/')
      step.replace(i, 1, step[i] == '~' ? "~0" : "~1"), ++i;
  return step;
}

struct Printing {
  bool pointers = false;
  bool raw = false;
  int printed = 0;
};

void print(const Value &v, const std::vector<std::string> &steps, std::size_t depth, const std::string &here,
           Printing &how) {
  if (depth == steps.size()) {
    if (how.pointers)
      std::cout << here << '\t';
    if (v.kind == 's')
      std::cout << (how.raw && v.text[0] == '"' ? Parser::decode(v.text) : v.text) << '\n';
    else
      std::cout << v.kind << v.members.size() << (v.kind == '{' ? '}' : ']') << '\n';
    ++how.printed;
    return;
  }
  if (v.kind == 's')
    return;
  const std::string &step = steps[depth];
  for (std::size_t i = 0; i < v.members.size(); ++i) {
    const std::string name = v.kind == '{' ? v.members[i].first : std::to_string(i);
    if (step == "*" || step == name)
      print(v.members[i].second, steps, depth + 1, here + "/" + escapedStep(name), how);
  }
}

int json(int argc, char **argv) {
  Printing how;
  int at = 2;
  for (; at < argc && argv[at][0] == '-' && argv[at][1] != '\0'; ++at) {
    if (std::strcmp(argv[at], "-p") == 0)
      how.pointers = true;
    else if (std::strcmp(argv[at], "-r") == 0)
      how.raw = true;
    else
      return 2;
  }
  if (argc - at != 2 || (argv[at + 1][0] != '\0' && argv[at + 1][0] != '/'))
    return 2;
  std::ifstream file(argv[at], std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  const std::string text = read.str();
  std::string why;
  if (!file || !strict_json::check(text, &why)) {
    std::cerr << argv[at] << ": " << (file ? why : "not read") << '\n';
    return 1;
  }
  print(Parser(text).value(), stepsOf(argv[at + 1]), 0, "", how);
  return how.printed > 0 ? 0 : 1;
}

int socket(const char *path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path)
    return 2;
  std::strcpy(address.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    std::perror(path);
    return 1;
  }
  close(fd);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  int status = 2;
  if (argc >= 2 && std::strcmp(argv[1], "json") == 0)
    status = json(argc, argv);
  else if (argc == 3 && std::strcmp(argv[1], "socket") == 0)
    status = socket(argv[2]);
  if (status == 2)
    std::cerr << "usage: shell_helper json [-p] [-r] FILE POINTER | shell_helper socket PATH\n";
  return status;
}
