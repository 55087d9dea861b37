/* A library that carries libcurl's name and none of its entry points: first
   on the library path of a child test process, it stands for a machine whose
   libcurl cannot be used. */
int stand_in_curl_is_not_curl(void) { return 0; }
