// Writes the seeds of the module_analysis fuzzer into the directory named on the command line:
// a small module of each format the tests write, and each broken variant of it. They are made
// afresh by every run of scripts/fuzz, so they follow the writer when it learns more.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/module_writer.h"

namespace {

using trovane::ModuleDamage;
using trovane::ModuleFormat;

bool Save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  bool ok = true;
  for (const ModuleFormat format :
       {ModuleFormat::kMod, ModuleFormat::kXm, ModuleFormat::kS3m, ModuleFormat::kIt}) {
    trovane::ModulePlan plan;
    plan.format = format;
    plan.title = "Seed";
    plan.patterns = 2;
    plan.orders = 3;
    plan.rows = 64;
    plan.samples = 2;
    plan.instruments = format == ModuleFormat::kMod || format == ModuleFormat::kS3m ? 0 : 2;
    const std::string name(trovane::ModuleFormatName(format));
    ok = Save(directory / name, trovane::WriteModuleBytes(plan)) && ok;
    for (const ModuleDamage damage :
         {ModuleDamage::kTruncatedHeader, ModuleDamage::kTruncatedBody, ModuleDamage::kWrongMagic,
          ModuleDamage::kHugeCounts, ModuleDamage::kHugeLengths}) {
      ok = Save(directory / (name + "_" + std::string(trovane::ModuleDamageName(damage))),
                trovane::WriteDamagedModule(plan, damage)) &&
           ok;
    }
  }
  if (!ok) std::fprintf(stderr, "module_analysis_seeds: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
