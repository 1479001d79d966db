@echo -off
echo trailing_or
if a == b or
  echo not reached
endif
echo not reached
