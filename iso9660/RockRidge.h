// Rock Ridge: the Unix names, the relocation of deep directories and the
// compression of files, that writers record in the System Use area of a
// primary volume's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "iso9660/ZisofsEntry.h"

class CAllowance;
class CDisc;
class CNode;

// What one record's entries say.
struct CRockRidgeRecord {
  // The bytes of its NM entries, joined; empty without any.
  std::string name;
  bool bName = false;
  // CL: the record stands for a directory moved to block nChildLink.
  bool bChildLink = false;
  uint32_t nChildLink = 0;
  // RE: the record is a moved directory's own, in the folder it was moved to.
  bool bRelocated = false;
  // PX: the file mode, type bits included.
  bool bMode = false;
  uint32_t nMode = 0;
  // SL: a symbolic link's target, its components joined with '/'.
  bool bLink = false;
  std::string target;
  // PN: a device.
  bool bDevice = false;
  // The entries went on into a continuation area.
  bool bContinued = false;
  // ZF: the file's data is stored compressed.
  bool bZisofs = false;
  CZisofsEntry zisofs;
};

// Whether the root's own record (pRootSelf, the first of the root's
// extent) opens with the SP indicator and its entries announce Rock Ridge;
// *pnSkip then receives the bytes every other record's area passes over.
bool FindRockRidge(CDisc& disc, CAllowance& allowance, const unsigned char* pRootSelf, uint32_t* pnSkip);

CRockRidgeRecord ReadRockRidge(CDisc& disc, CAllowance& allowance, const unsigned char* pRecord, uint32_t nSkip);

// Gives the node what the entries say beyond its name, on systems that
// keep it: the permission bits, and whether it is a symbolic link or a
// device, FIFO or socket.
void SetRockRidgeAttributes(CNode& node, const CRockRidgeRecord& rockRidge);

// Gives the node the name the entries recorded. Rock Ridge records no
// character set: valid UTF-8 is taken as such, anything else as 8-bit names
// of the code page are; on systems that write names as bytes, those bytes
// are kept for the disk.
void SetRockRidgeName(CNode& node, const std::string& bytes);
