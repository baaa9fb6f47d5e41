/* A library planted beside the program under the name of one it imports: loaded, it leaves a
   file "loaded-NAME" beside itself, which the test looks for. It exports nothing, so a program
   that took its imports from it would not start either. */
#include <windows.h>

#include <string.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH + 16];
  const DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  char* name = strrchr(path, '\\');
  if (name == NULL) return TRUE;
  char marker[MAX_PATH + 16];
  const size_t folder = (size_t)(name - path) + 1;
  memcpy(marker, path, folder);
  strcpy(marker + folder, "loaded-");
  strcat(marker, name + 1);
  HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
