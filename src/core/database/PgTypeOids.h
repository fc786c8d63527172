#pragma once

#include <libpq-fe.h>

namespace kalvera::pg {

// Type numbers of the server's catalog, fixed since its first releases.
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kNumericOid = 1700;

} // namespace kalvera::pg
