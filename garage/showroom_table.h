#pragma once
// The showroom's numbered navigation, next to its price table (economy/showroom_prices.h: how each
// of the fifteen vehicles is owned, its price and its refund).

#include "economy/showroom_prices.h"

// NextN leads to N from N - 1; BackN to N from N + 1.
#define GARAGE_NEXT(X) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
#define GARAGE_BACK(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14)
