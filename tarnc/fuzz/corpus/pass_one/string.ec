char *s = "ab
cd
