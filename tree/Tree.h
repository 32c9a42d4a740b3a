// The node tree of the open image: owns the root and every node linked
// below it.
#pragma once

#include "tree/Node.h"

class CTreeISO {
 public:
  // Takes the root node the volume's reader made.
  explicit CTreeISO(CNode* pRoot);
  virtual ~CTreeISO();
  CTreeISO(const CTreeISO&) = delete;
  CTreeISO& operator=(const CTreeISO&) = delete;

  CNode* GetRoot() const { return m_pRoot; }
  void Insert(CNode* pNode, CNode* pParent);
  void DeleteNode(CNode* pNode);
  void DeleteSubtree(CNode* pNode);
  void SetRootName(const char* pszFileName);

 private:
  CNode* m_pRoot;
};
