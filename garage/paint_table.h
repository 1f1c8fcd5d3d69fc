#pragma once
// The paint shops' tint confirm names; the choices themselves, their codes and prices are in
// economy/paint_prices.h.

#include "economy/paint_prices.h"

namespace garage {

// The tint confirms of each paint shop are named after a vehicle number that is, for a few
// vehicles, not their own (and vehicles 5, 6 and 7 have a second pair named after 4). Every pair
// acts on its own paint shop's vehicle. Rows: paint shop, number in the name.
struct TintConfirmName {
  int vehicle;
  int named;
};
inline constexpr TintConfirmName kTintConfirmNames[] = {
    {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {5, 4},   {6, 6},   {6, 4},   {7, 6},
    {7, 4},   {8, 8},   {9, 9},   {10, 9},  {11, 11}, {12, 12}, {13, 12}, {14, 14}, {15, 15}};

constexpr bool has_tint_confirm(int vehicle, int named) {
  for (const auto& r : kTintConfirmNames)
    if (r.vehicle == vehicle && r.named == named) return true;
  return false;
}

}  // namespace garage

// The numbers that occur in tint confirm names.
#define GARAGE_TINT_CONFIRM_NUMBERS(X) X(1) X(2) X(3) X(4) X(5) X(6) X(8) X(9) X(11) X(12) X(14) X(15)
