#include "tables.h"
#include <gtest/gtest.h>
