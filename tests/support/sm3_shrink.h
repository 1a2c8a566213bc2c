#pragma once
// A failing case of the differential test made as small as it goes while it still fails: whole
// subroutines, blocks and lines of either program dropped, operands made plain (a predicate, _sat, _pp,
// _centroid, _abs, a negation, a swizzle or write mask dropped, a relative address made direct), fewer
// colour targets, flat shading off. Each step is kept only when `fails` still holds of the smaller case
// (which, for a program the reference interpreter refuses, it does not).
#include <cstddef>
#include <functional>

#include "sm3_cases.h"

namespace sm3_oracle {

// `attempts` bounds the calls of `fails`.
shader_case_t shrink(const shader_case_t& failing, const std::function<bool(const shader_case_t&)>& fails,
                     size_t attempts = 1500);

} // namespace sm3_oracle
