#pragma once

// Builds archives for the tests with libarchive's own writer, holding files the tests make
// (generated modules among them), so that what the import reads is known before it reads it.
// LHA, which libarchive cannot write, is made by hand: one level-0 header around a stored
// (-lh0-) member.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace trovane {

enum class ArchiveKind { kZip, kSevenZip, kTar, kTarGz, kTarBz2, kTarXz };

struct ArchiveFile {
  std::string path;  // inside the archive
  std::vector<std::uint8_t> bytes;
  std::time_t modified = 0;
  bool directory = false;  // a directory entry: no bytes
};

// The archive's bytes. A zip with `passphrase` set has its members encrypted (traditional
// PKWARE encryption).
std::vector<std::uint8_t> ArchiveBytes(ArchiveKind kind, const std::vector<ArchiveFile>& files,
                                       const std::string& passphrase = {});
void WriteArchive(const std::string& path, ArchiveKind kind, const std::vector<ArchiveFile>& files,
                  const std::string& passphrase = {});

// An LHA archive of stored members with level-0 headers, ended by a zero byte.
std::vector<std::uint8_t> LhaBytes(const std::vector<ArchiveFile>& files);

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                std::time_t modified = 0);

}  // namespace trovane
