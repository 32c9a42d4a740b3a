// The node tree of the open image: owns the root, every node linked below
// it, and directories the path table could not link.
#pragma once

#include <vector>

#include "volume/Node.h"

class CTreeISO {
 public:
  CTreeISO(const unsigned char* pRootRecord, int nVolumeType);
  virtual ~CTreeISO();
  CTreeISO(const CTreeISO&) = delete;
  CTreeISO& operator=(const CTreeISO&) = delete;

  CNode* GetRoot() const { return m_pRoot; }
  int GetVolumeType() const { return m_nVolumeType; }
  void Insert(CNode* pNode, CNode* pParent);
  void DeleteNode(CNode* pNode);
  void DeleteSubtree(CNode* pNode);
  void SetRootName(const char* pszFileName);
  // Takes ownership of a directory node that has no parent in the tree.
  void AdoptUnlinked(CNode* pNode);

 private:
  int m_nVolumeType;
  CNode* m_pRoot;
  std::vector<CNode*> m_unlinked;
};
