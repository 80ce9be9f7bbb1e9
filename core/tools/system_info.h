// What "Información de sistema" shows, display-free: the facts come from a
// TSystemInfoProvider (the machine's own, or a fake in tests) and
// SystemInfoLines turns them into each tab's "label/value" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TMemoryFacts {
  int LoadPercent = 0;  // memory in use
  uint64_t TotalPhys = 0, AvailPhys = 0;
  uint64_t TotalPageFile = 0, AvailPageFile = 0;
  uint64_t TotalVirtual = 0, AvailVirtual = 0;
  uint64_t HeapAllocated = 0, HeapFree = 0;  // the program's own heap
};

struct TOsFacts {
  int Major = 0, Minor = 0, Build = 0;
  int Platform = -1;  // 0 Win32s, 1 Windows 95, 2 NT; any other: no line
};

struct TProcessorFacts {
  std::string Architecture;
  uint64_t PageSize = 0, Granularity = 0;
  uintptr_t MinAddress = 0, MaxAddress = 0;
  int Processors = 0;
  int Level = 0;
};

// Drive kinds as the disk tab names them.
enum class TDiskKind { Removable = 2, Fixed = 3, Network = 4, CdRom = 5, Ram = 6 };

struct TDiskFacts {
  std::string Root;  // the mount point
  TDiskKind Kind = TDiskKind::Fixed;
  bool ClustersKnown = false;  // the free-space query answered
  uint64_t SectorsPerCluster = 0, BytesPerSector = 0, FreeClusters = 0, TotalClusters = 0;
  uint64_t FreeBytes = 0, SizeBytes = 0;
};

class TSystemInfoProvider {
 public:
  virtual ~TSystemInfoProvider() = default;
  virtual TMemoryFacts Memory() = 0;
  virtual TOsFacts Os() = 0;
  virtual TProcessorFacts Processor() = 0;
  virtual std::vector<TDiskFacts> Disks() = 0;
  virtual std::vector<std::string> Environment() = 0;  // "NAME=value", in order
  virtual std::string CurrentFolder() = 0;
};

// The machine this program runs on (/proc, uname, sysconf, statvfs).
class TLinuxSystemInfo : public TSystemInfoProvider {
 public:
  TMemoryFacts Memory() override;
  TOsFacts Os() override;
  TProcessorFacts Processor() override;
  std::vector<TDiskFacts> Disks() override;
  std::vector<std::string> Environment() override;
  std::string CurrentFolder() override;
};

enum class TSystemTab { Memoria, SistemaOperativo, Directorios, Sistema, Disco, Ambiente };

// The tab's lines, each "label/value" (a line without "/" is all value).
std::vector<std::string> SystemInfoLines(TSystemTab tab, TSystemInfoProvider& provider);
// A line split at its first "/".
void SplitSystemInfoLine(const std::string& line, std::string& label, std::string& value);
