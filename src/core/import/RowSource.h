#pragma once

#include "database/Variant.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kalvera {

// Input that cannot be imported: a file that is not of its kind, damaged, too large, or a data source
// that is not in the workbook. The text says what and where, for the user.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rows of named, typed values, whatever file they come from: a fixed-column text file read through a
// layout, or a worksheet, named range or cell range of a workbook. Every row has one value per column;
// Null is an empty cell.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The name of each column: the table field that receives it.
    virtual const std::vector<std::string>& Columns() const = 0;
    // Reads the next row into values; false at the end. Throws ImportError for input that cannot be read.
    virtual bool Next(std::vector<Variant>& values) = 0;
    // Where the last row came from, for messages ("line 12", "row 7").
    virtual std::string Where() const = 0;
};

} // namespace kalvera
