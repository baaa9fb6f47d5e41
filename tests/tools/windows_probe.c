/* A small Windows program that carries the package area the way romlift.exe does (the same
   assembled data behind the marker), so that embedding into a real PE file, signing it and
   refusing a signed one can be tried without the Windows build. It is never run here. */
extern unsigned char romlift_embedded_package_area[];

int main(void) {
  return romlift_embedded_package_area[0];
}
