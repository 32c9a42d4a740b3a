#include "tree/Tree.h"

#include <cwctype>

#include "platform/CodePage.h"

namespace {
constexpr size_t ROOT_NAME_BYTES = 32;
}

CTreeISO::CTreeISO(CNode* pRoot) : m_pRoot(pRoot) {}

CTreeISO::~CTreeISO() {
  if (m_pRoot) {
    DeleteSubtree(m_pRoot);
    delete m_pRoot;
    m_pRoot = nullptr;
  }
}

void CTreeISO::Insert(CNode* pNode, CNode* pParent) {
  if (!pNode || !pParent) return;
  CNode* pFormer = pParent->GetFirstChild();
  pNode->SetPrev(pParent);
  pNode->SetParent(pParent);
  pNode->SetNextSibling(pFormer);
  if (pFormer) pFormer->SetPrev(pNode);
  pParent->SetFirstChild(pNode);
}

void CTreeISO::DeleteNode(CNode* pNode) {
  if (!pNode || !pNode->GetPrev()) return;
  CNode* pPrev = pNode->GetPrev();
  CNode* pNext = pNode->GetNextSibling();
  if (pPrev->GetFirstChild() == pNode)
    pPrev->SetFirstChild(pNext);
  else
    pPrev->SetNextSibling(pNext);
  if (pNext) pNext->SetPrev(pPrev);
  // No expanded flag changes: a directory read again would link its
  // remaining files a second time.
  DeleteSubtree(pNode);
  delete pNode;
}

void CTreeISO::DeleteSubtree(CNode* pNode) {
  // Without recursion, so that any nesting depth fits the host's stack:
  // a destroyed node's children join the front of the list still to go.
  CNode* pPending = pNode->GetFirstChild();
  pNode->SetFirstChild(nullptr);
  while (pPending) {
    CNode* pDoomed = pPending;
    pPending = pDoomed->GetNextSibling();
    if (CNode* pChild = pDoomed->GetFirstChild()) {
      CNode* pLast = pChild;
      while (pLast->GetNextSibling()) pLast = pLast->GetNextSibling();
      pLast->SetNextSibling(pPending);
      pPending = pChild;
    }
    delete pDoomed;
  }
}

void CTreeISO::SetRootName(const char* pszFileName) {
  char16_t buffer[CNode::NAME_CAPACITY] = {};
  size_t nBytes = 0;
  while (nBytes < ROOT_NAME_BYTES && pszFileName[nBytes] != 0) ++nBytes;
  platform::AnsiToWide(pszFileName, nBytes, buffer, ROOT_NAME_BYTES);
  buffer[ROOT_NAME_BYTES] = 0;
  // White space goes only from the end of a name that fills all 32 places.
  for (size_t i = ROOT_NAME_BYTES; i-- > 0 && buffer[i] != 0 && std::iswspace(buffer[i]);) buffer[i] = 0;
  m_pRoot->SetName(buffer);
}
