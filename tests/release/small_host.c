/* A host as a Linux host author builds one, linked with the installed
 * library: it prints the library's release, then every item of an image
 * (folder path, name, size; "dir" for directories).
 * Usage: small_host IMAGE */
#include <locale.h>
#include <stdio.h>

#include "torva.h"

static void List(ItemRecord *pItem) {
  for (; pItem; pItem = TORVA_GetNextSibling(pItem)) {
    const char *pszPath = TORVA_GetFullPath(pItem);
    if (pItem->bDirectory) {
      TORVA_ExpandTree(pItem);
      printf("%s%s/ dir\n", pszPath ? pszPath : "", pItem->szName);
      List(TORVA_GetFirstChild(pItem));
    } else {
      printf("%s%s %u\n", pszPath ? pszPath : "", pItem->szName, (unsigned)pItem->dwSize);
    }
  }
}

int main(int argc, char **argv) {
  setlocale(LC_ALL, "");
  if (argc != 2 || TORVA_OpenFile(argv[1]) != RESULT_OK) return 1;
  printf("torva %s\n", torva_version);
  ItemRecord *pRoot = TORVA_GetRootItem();
  TORVA_ExpandTree(pRoot);
  List(TORVA_GetFirstChild(pRoot));
  return TORVA_CloseFile() == RESULT_OK ? 0 : 1;
}
