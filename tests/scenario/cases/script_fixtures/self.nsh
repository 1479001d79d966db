@self.nsh
say not reached
