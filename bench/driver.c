/* A stand-in host for the benchmark while the real one is not there: the
 * same jobs through the exports.
 *
 *   driver list [--dirs] IMAGE   one line per item (--dirs: without expanding)
 *   driver info IMAGE            files and bytes of the whole volume
 *   driver extract IMAGE -o DIR  the whole volume with its folders
 */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "torva.h"

enum { MAX_DEPTH = 256, MAX_PATH_TEXT = 65536 };

static void PrintItem(const char *pszFolder, const ItemRecord *pItem) {
  printf("%c %10u %04d-%02d-%02d %02d:%02d %s%s\n", pItem->bDirectory ? 'd' : '-', (unsigned)pItem->dwSize,
         1900 + pItem->byYear, pItem->byMonth, pItem->byDay, pItem->byHour, pItem->byMinute, pszFolder,
         pItem->szName);
}

/* Depth first, keeping the folder text of each level. */
static int List(int bExpand) {
  static char folder[MAX_PATH_TEXT];
  static ItemRecord stack[MAX_DEPTH];
  static size_t lengths[MAX_DEPTH];
  int nDepth = 0;
  ItemRecord *pRoot = TORVA_GetRootItem();
  if (!pRoot) return 1;
  if (bExpand) TORVA_ExpandTree(pRoot);
  ItemRecord *pChild = TORVA_GetFirstChild(pRoot);
  lengths[0] = 0;
  folder[0] = 0;
  for (;;) {
    if (!pChild) {
      if (nDepth == 0) return 0;
      --nDepth;
      folder[lengths[nDepth]] = 0;
      pChild = TORVA_GetNextSibling(&stack[nDepth]);
      continue;
    }
    PrintItem(folder, pChild);
    if (!pChild->bDirectory || nDepth + 1 >= MAX_DEPTH) {
      pChild = TORVA_GetNextSibling(pChild);
      continue;
    }
    if (bExpand && TORVA_ExpandTree(pChild) == RESULT_BAD_IMAGE) return 1;
    stack[nDepth] = *pChild;
    lengths[nDepth] = strlen(folder);
    snprintf(folder + lengths[nDepth], sizeof folder - lengths[nDepth], "%s/", pChild->szName);
    ++nDepth;
    pChild = TORVA_GetFirstChild(pChild);
  }
}

static int Info(void) {
  uint32_t nFiles = 0, nBytes = 0;
  if (TORVA_GetItemInfo(TORVA_GetRootItem(), &nFiles, &nBytes) != RESULT_OK) return 1;
  printf("%u files, %u bytes (mod 2^32)\n", (unsigned)nFiles, (unsigned)nBytes);
  return 0;
}

static int32_t TORVA_CALL Answer(ItemRecord *pRecord, uint32_t nBytesDone, int32_t nCode) {
  (void)nBytesDone;
  if (nCode != EXTRACT_PROGRESS) fprintf(stderr, "code %d for %s\n", (int)nCode, pRecord->szName);
  return 0;
}

static int Extract(const char *pszDir) {
  char dest[4096];
  unsigned char bCancel = 0;
  snprintf(dest, sizeof dest, "%s/", pszDir);
  return TORVA_ExtractISO(NULL, dest, &bCancel, 1, Answer) == RESULT_OK ? 0 : 1;
}

int main(int argc, char **argv) {
  setlocale(LC_ALL, "");
  const char *pszCommand = argc > 1 ? argv[1] : "";
  int bDirs = argc > 3 && strcmp(argv[2], "--dirs") == 0;
  const char *pszImage = argv[argc > 2 ? (bDirs ? 3 : 2) : 0];
  if (argc < 3 || TORVA_OpenFile(pszImage) != RESULT_OK) {
    fprintf(stderr, "usage: driver list [--dirs] IMAGE | info IMAGE | extract IMAGE -o DIR\n");
    return 2;
  }
  int nResult = 2;
  if (strcmp(pszCommand, "list") == 0) nResult = List(!bDirs);
  if (strcmp(pszCommand, "info") == 0) nResult = Info();
  if (strcmp(pszCommand, "extract") == 0 && argc == 5 && strcmp(argv[3], "-o") == 0) nResult = Extract(argv[4]);
  TORVA_CloseFile();
  return nResult;
}
