#include "analysis/analysis.h"

#include <gtest/gtest.h>
