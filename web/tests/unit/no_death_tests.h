// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// Read before each test source of the WebAssembly build: a process there cannot fork, so a test
// that expects the program to stop is skipped, and says so.
#pragma once

#include <gtest/gtest.h>

#if !GTEST_HAS_DEATH_TEST
#define EXPECT_DEATH(statement, pattern) GTEST_SKIP() << "no death tests in WebAssembly"
#endif
