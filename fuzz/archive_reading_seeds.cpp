// Writes the seeds of the archive_reading fuzzer into the directory named on the command line:
// a small archive of each kind the tests write, holding a module and a directory, and a
// hand-made lha one. Made afresh by every run of scripts/fuzz.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/module_writer.h"

namespace {

bool Save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using trovane::ArchiveKind;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  trovane::ModulePlan plan;
  plan.title = "Seed";
  const std::vector<std::uint8_t> module = trovane::WriteModuleBytes(plan);
  const std::vector<trovane::ArchiveFile> files{{"dir/", {}, 763049108, true},
                                                {"dir/seed.mod", module, 763049108}};
  bool ok = true;
  const struct {
    const char* name;
    ArchiveKind kind;
  } kinds[] = {{"seed.zip", ArchiveKind::kZip},        {"seed.7z", ArchiveKind::kSevenZip},
               {"seed.tar", ArchiveKind::kTar},        {"seed.tar.gz", ArchiveKind::kTarGz},
               {"seed.tar.bz2", ArchiveKind::kTarBz2}, {"seed.tar.xz", ArchiveKind::kTarXz}};
  for (const auto& kind : kinds) {
    ok = Save(directory / kind.name, trovane::ArchiveBytes(kind.kind, files)) && ok;
  }
  ok = Save(directory / "seed.zip.encrypted",
            trovane::ArchiveBytes(ArchiveKind::kZip, files, "seed")) &&
       ok;
  ok = Save(directory / "seed.lha", trovane::LhaBytes({files[1]})) && ok;
  if (!ok) std::fprintf(stderr, "archive_reading_seeds: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
