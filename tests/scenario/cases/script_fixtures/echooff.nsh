echo -off
