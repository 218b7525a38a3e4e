#pragma once

#include <cstdint>
#include <string>

#include "catalogue/table.h"

// What tests and benchmarks ask of a table beneath its interface.
namespace trovane {

// "ok" when the file is sound and every index holds exactly the keys of the rows (and the
// stored count is right); otherwise what is wrong. Reads the whole file. Commits an open group
// first.
std::string CheckIntegrity(Table& table);

// How many virtual machine instructions the statements of the table's connection have run in
// all: a measure of the work a move does.
std::int64_t VirtualMachineSteps(const Table& table);

}  // namespace trovane
